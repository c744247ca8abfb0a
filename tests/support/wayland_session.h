#pragma once
// Wayland compositors of a test's own, each with its XWayland, and what the tests
// read from them and send into them:
// - sway on wlroots' headless backend. It has no input device: a virtual keyboard
//   (wtype) and a virtual pointer (tests/system/wayland_pointer.cpp) are held for
//   the whole session, since a seat whose devices come and go closes open menus.
//   Its windows float, as on a desktop, and `swaymsg -t get_tree` lists them.
// - weston, nested in an Xvfb of the session's own: its headless backend has no
//   seat at all (typed keys reach nobody, and a pointer move through XTest kills its
//   XWayland), and it has no virtual keyboard for wtype. The Xvfb's keyboard and
//   pointer are weston's seat, driven by xdotool there; weston's scene graph
//   (weston-debug, with --debug) lists its windows.
// Everything of a session runs as one user with only the session's environment: as
// root an ordinary one, since sway refuses root and each XWayland admits only its
// own user. A session's processes carry its runtime folder, which finds whatever
// they started when the session is stopped.

#include "support/ordinary_user.h"
#include "support/processes.h"
#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace testing {

enum class Compositor { Sway, Weston };

// A top-level window or menu of a client, as the compositor or the X server lists it;
// `client` is the area the program draws, in screen pixels, without any frame.
struct Surface {
    QString id;
    QString title;
    QString appId;
    QRect client;
    bool popup = false;
};

class WaylandSession : public UserSession {
public:
    const Compositor kind;
    explicit WaylandSession(Compositor k) : kind(k) {}
    ~WaylandSession() { stop(); }

    // Starts the compositor as `user` in `dir` (a folder the user owns), with the
    // virtual pointer `pointerHelper` on sway. False, with the reason, when it does not come up.
    bool start(const SessionUser& user, const QString& dir, const QString& pointerHelper, QString* why) {
        user_ = user;
        dir_ = dir;
        runtime_ = dir + QStringLiteral("/run");
        home_ = dir + QStringLiteral("/home");
        if (!user.makeDir(runtime_) || !user.makeDir(home_)) {
            *why = QStringLiteral("cannot make the session's folders in ") + dir;
            return false;
        }
        return kind == Compositor::Sway ? startSway(pointerHelper, why) : startWeston(why);
    }

    void stop() {
        if (runtime_.isEmpty()) return;
        for (QProcess* p : {pointer_.get(), keyboard_.get(), compositor_.get()}) {
            if (!p || p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(1000);
        }
        // XWayland and whatever else the session started.
        const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime_);
        QList<pid_t> left = processesCarrying(mark);
        for (pid_t p : left) kill(p, SIGTERM);
        if (!poll([&] { return (left = processesCarrying(mark)).isEmpty(); }, 2000, 50))
            for (pid_t p : left) kill(p, SIGKILL);
        outer_.reset();
        runtime_.clear();
    }

    QString log() const {
        QFile f(dir_ + QStringLiteral("/compositor.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(2000)) : QString();
    }

    // sway gives XWayland the keymap of the seat's last keyboard: after wtype, one
    // of only the keys it sent, where xdotool finds no Control. A whole keymap, first.
    void readyXKeyboard() const {
        if (kind == Compositor::Sway)
            run({QStringLiteral("setxkbmap"), QStringLiteral("-layout"), QStringLiteral("us")});
    }
    // xdotool on the session's XWayland.
    QString xdo(const QStringList& args) const { return tool(QStringList{QStringLiteral("xdotool")} + args); }

    // The native (xdg-shell) windows and menus of the process `pid`.
    QList<Surface> nativeSurfaces(qint64 pid) const {
        return kind == Compositor::Sway ? swaySurfaces(pid) : westonSurfaces(pid);
    }
    // Keys in xdotool's names ("ctrl+q", "Down") to the natively focused window.
    void nativeKeys(const QStringList& keys) const {
        if (kind == Compositor::Weston) {
            outerXdo(QStringList{QStringLiteral("key")} + keys);
            return;
        }
        QStringList args = wtypeStart();
        for (const QString& key : keys) {
            const QStringList parts = key.split(QLatin1Char('+'));
            for (int i = 0; i + 1 < parts.size(); ++i) args << QStringLiteral("-M") << parts[i];
            args << QStringLiteral("-k") << parts.last();
            for (int i = parts.size() - 2; i >= 0; --i) args << QStringLiteral("-m") << parts[i];
        }
        run(args, {}, 10000);
    }
    // The command that types `text` natively, `delayMs` between the keys.
    QStringList nativeTypingCommand(const QString& text, int delayMs) const {
        if (kind == Compositor::Weston)
            return outerCommand({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("--delay"),
                                 QString::number(delayMs), text});
        // Keys meant to come at a measured pace wait longer: a sanitized program on a busy
        // machine is still taking the new keymap after 50 ms, and its first keys bunch up.
        return command({QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("500"), QStringLiteral("-d"),
                        QString::number(delayMs), text});
    }
    // A left click at a point of the screen, into whatever native window is there.
    bool nativeClick(const QPoint& at) const {
        if (kind == Compositor::Weston) {
            // Weston's X11 backend takes the pointer's place from the X server only as the
            // pointer enters its window, and then adds up relative moves: the pointer leaves
            // below its output and enters again at the point.
            outerXdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(kOuterHeight - 10),
                      QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
            return true;
        }
        pointer_->write(QStringLiteral("click %1 %2\n").arg(at.x()).arg(at.y()).toLatin1());
        QByteArray said;
        poll(
            [&] {
                pointer_->waitForReadyRead(50);
                said += pointer_->readAllStandardOutput();
                return said.contains("done") || pointer_->state() == QProcess::NotRunning;
            },
            5000, 0);
        return said.contains("done");
    }
    // The screen, as a picture (sway only: grim).
    QImage screenshot() const {
        return QImage::fromData(run({QStringLiteral("grim"), QStringLiteral("-")}).out, "PNG");
    }

private:
    // The environment of every process of the session.
    QStringList environment() const override {
        QStringList e{QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8"),
                      QStringLiteral("HOME=") + home_, QStringLiteral("XDG_RUNTIME_DIR=") + runtime_};
        if (!wayland_.isEmpty()) e << QStringLiteral("WAYLAND_DISPLAY=") + wayland_;
        if (!xwayland_.isEmpty()) e << QStringLiteral("DISPLAY=") + xwayland_;
        if (!swaySocket_.isEmpty()) e << QStringLiteral("SWAYSOCK=") + swaySocket_;
        return e;
    }
    QString workDir() const override { return home_; }

    bool startSway(const QString& pointerHelper, QString* why) {
        const QString config = dir_ + QStringLiteral("/sway.config"), xfile = dir_ + QStringLiteral("/xdisplay");
        QFile c(config);
        if (!c.open(QIODevice::WriteOnly)) return false;
        // Floating windows, placed by sway, as on a desktop; the X display its XWayland will take.
        c.write(
            "output HEADLESS-1 resolution 1280x1024\n"
            "for_window [title=\".*\"] floating enable\n"
            "exec sh -c 'echo \"$DISPLAY\" > " +
            QFile::encodeName(xfile) + "'\n");
        c.close();
        user_.give(dir_);
        compositor_ = std::make_unique<QProcess>();
        setUp(*compositor_, {QStringLiteral("sway"), QStringLiteral("-c"), config},
              {QStringLiteral("WLR_BACKENDS=headless"), QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
               QStringLiteral("WLR_RENDERER=pixman"), QStringLiteral("WLR_HEADLESS_OUTPUTS=1")});
        compositor_->setStandardOutputFile(QProcess::nullDevice());
        compositor_->setStandardErrorFile(dir_ + QStringLiteral("/compositor.log"));
        compositor_->start();
        const bool up = poll(
            [&] {
                const QDir run(runtime_);
                const QStringList ipc = run.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
                const QStringList sockets = run.entryList({QStringLiteral("wayland-?")}, QDir::System);
                QFile x(xfile);
                if (ipc.isEmpty() || sockets.isEmpty() || !x.open(QIODevice::ReadOnly)) return false;
                swaySocket_ = run.filePath(ipc.first());
                wayland_ = sockets.first();
                xwayland_ = QString::fromLocal8Bit(x.readAll()).trimmed();
                return !xwayland_.isEmpty() || compositor_->state() == QProcess::NotRunning;
            },
            20000, 20);
        if (!up || xwayland_.isEmpty()) {
            *why = QStringLiteral("sway did not come up in 20 s: ") + log();
            return false;
        }
        const QJsonArray outputs = QJsonDocument::fromJson(run({QStringLiteral("swaymsg"), QStringLiteral("-r"),
                                                                QStringLiteral("-t"), QStringLiteral("get_outputs")})
                                                               .out)
                                       .array();
        const QJsonObject rect = outputs.first().toObject().value(QStringLiteral("rect")).toObject();
        screen_ = QSize(rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        if (screen_.isEmpty()) {
            *why = QStringLiteral("sway lists no output");
            return false;
        }
        // The devices, held: a keyboard (wtype sleeping for longer than any test) and the pointer.
        keyboard_ = std::make_unique<QProcess>();
        setUp(*keyboard_, {QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("300000")});
        keyboard_->start();
        pointer_ = std::make_unique<QProcess>();
        setUp(*pointer_, {pointerHelper, QString::number(screen_.width()), QString::number(screen_.height())});
        pointer_->start();
        QByteArray said;
        poll(
            [&] {
                pointer_->waitForReadyRead(50);
                said += pointer_->readAllStandardOutput();
                return said.contains("ready") || pointer_->state() == QProcess::NotRunning;
            },
            10000, 0);
        // Capabilities: 1 a pointer, 2 a keyboard.
        const bool devices = poll(
            [&] {
                const QJsonArray seats =
                    QJsonDocument::fromJson(run({QStringLiteral("swaymsg"), QStringLiteral("-r"), QStringLiteral("-t"),
                                                 QStringLiteral("get_seats")})
                                                .out)
                        .array();
                return (seats.first().toObject().value(QStringLiteral("capabilities")).toInt() & 3) == 3;
            },
            10000, 20);
        if (!said.contains("ready") || !devices) {
            *why = QStringLiteral("sway's seat did not get its virtual keyboard and pointer: ") +
                   QString::fromLocal8Bit(pointer_->readAllStandardError());
            return false;
        }
        return true;
    }

    bool startWeston(QString* why) {
        outer_ = std::make_unique<PrivateDisplay>();
        if (!outer_->start(QString())) {
            *why = QStringLiteral("no Xvfb for weston to draw into");
            return false;
        }
        const QString ini = dir_ + QStringLiteral("/weston.ini"), log = dir_ + QStringLiteral("/compositor.log");
        QFile c(ini);
        if (!c.open(QIODevice::WriteOnly)) return false;
        // No panel (its launcher would take stray clicks), no screen lock, no animations.
        c.write(
            "[core]\nidle-time=0\n\n[shell]\npanel-position=none\nlocking=false\nanimation=none\n"
            "close-animation=none\nstartup-animation=none\nfocus-animation=none\n");
        c.close();
        user_.give(dir_);
        compositor_ = std::make_unique<QProcess>();
        setUp(*compositor_,
              {QStringLiteral("weston"), QStringLiteral("--config=") + ini, QStringLiteral("--backend=x11-backend.so"),
               QStringLiteral("--use-pixman"), QStringLiteral("--width=%1").arg(kOutput.width()),
               QStringLiteral("--height=%1").arg(kOutput.height()), QStringLiteral("--socket=wayland-1"),
               QStringLiteral("--xwayland"), QStringLiteral("--debug"), QStringLiteral("--log=") + log},
              {QStringLiteral("DISPLAY=") + outer_->display()});
        compositor_->setStandardOutputFile(QProcess::nullDevice());
        compositor_->setStandardErrorFile(QProcess::nullDevice());
        compositor_->start();
        // Up once its shell has drawn the background, and its XWayland's display is known.
        const bool up = poll(
            [&] {
                if (compositor_->state() == QProcess::NotRunning) return true;
                QFile f(log);
                if (!f.open(QIODevice::ReadOnly)) return false;
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("xserver listening on display (:\\d+)"))
                        .match(QString::fromLocal8Bit(f.readAll()));
                if (!m.hasMatch() || !QFile::exists(runtime_ + QStringLiteral("/wayland-1"))) return false;
                wayland_ = QStringLiteral("wayland-1");
                xwayland_ = m.captured(1);
                return sceneGraph().contains(QLatin1String("background for output"));
            },
            20000, 50);
        if (!up || compositor_->state() == QProcess::NotRunning) {
            *why = QStringLiteral("weston did not come up in 20 s: ") + this->log();
            return false;
        }
        screen_ = kOutput;
        return true;
    }

    // Weston's output, at the top left of the Xvfb, leaves a strip of it below.
    static constexpr int kOuterHeight = 1024;
    static inline const QSize kOutput{1280, 960};

    QString sceneGraph() const {
        return QString::fromUtf8(run({QStringLiteral("weston-debug"), QStringLiteral("scene-graph")}).out);
    }

    QList<Surface> swaySurfaces(qint64 pid) const {
        // Every window of the process: a dialog is a node of its own. sway lists no menus.
        QList<Surface> found;
        const QJsonDocument tree = QJsonDocument::fromJson(
            run({QStringLiteral("swaymsg"), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")})
                .out);
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& n) {
            if (n.value(QStringLiteral("pid")).toInteger() == pid &&
                n.value(QStringLiteral("shell")).toString() == QLatin1String("xdg_shell")) {
                auto rect = [&](const char* name) {
                    const QJsonObject r = n.value(QLatin1String(name)).toObject();
                    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                                 r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
                };
                const QRect outer = rect("rect"), content = rect("window_rect");
                found << Surface{QString::number(n.value(QStringLiteral("id")).toInteger()),
                                 n.value(QStringLiteral("name")).toString(),
                                 n.value(QStringLiteral("app_id")).toString(), content.translated(outer.topLeft()),
                                 false};
            }
            for (const char* children : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : n.value(QLatin1String(children)).toArray()) walk(child.toObject());
        };
        walk(tree.object());
        return found;
    }

    // The views of weston's scene graph, e.g.
    //   View 0 (role xdg_toplevel, PID 9542, surface ID 16, top-level window 'TITLE' of APP_ID, 0x5602...):
    //           position: (39, 663) -> (413, 1019)
    //           [opaque: (42, 693) -> (410, 1016)]
    // Qt draws its own title bar; the opaque part of the view is the window's client area.
    QList<Surface> westonSurfaces(qint64 pid) const {
        QList<Surface> found;
        const QStringList lines = sceneGraph().split(QLatin1Char('\n'));
        static const QRegularExpression view(
            QStringLiteral("View \\d+ \\(role (xdg_toplevel|xdg_popup), PID (\\d+), surface ID (\\d+), (.*)\\):$"));
        static const QRegularExpression label(QStringLiteral("^top-level window '(.*)' of (.*), 0x[0-9a-f]+$"));
        static const QRegularExpression opaque(
            QStringLiteral("\\[opaque: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)\\]"));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch v = view.match(lines[i]);
            if (!v.hasMatch() || v.captured(2).toLongLong() != pid) continue;
            Surface s;
            s.id = v.captured(3);
            s.popup = v.captured(1) == QLatin1String("xdg_popup");
            const QRegularExpressionMatch l = label.match(v.captured(4));
            if (l.hasMatch()) {
                s.title = l.captured(1);
                s.appId = l.captured(2);
            }
            for (int j = i + 1; j < lines.size() && !lines[j].contains(QLatin1String("View ")); ++j) {
                const QRegularExpressionMatch o = opaque.match(lines[j]);
                if (o.hasMatch())
                    s.client = QRect(QPoint(o.captured(1).toInt(), o.captured(2).toInt()),
                                     QPoint(o.captured(3).toInt() - 1, o.captured(4).toInt() - 1));
            }
            found << s;
        }
        return found;
    }

    // wtype loses the first key it sends while the client takes its keymap: it waits first.
    QStringList wtypeStart() const { return {QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("50")}; }
    QStringList outerCommand(const QStringList& cmd) const {
        return command(cmd, {QStringLiteral("DISPLAY=") + outer_->display()});
    }
    void outerXdo(const QStringList& args) const {
        const QStringList c = outerCommand(QStringList{QStringLiteral("xdotool")} + args);
        runToolRaw(QProcessEnvironment::systemEnvironment(), c.first(), c.mid(1));
    }

    QString dir_, runtime_, home_;
    QString wayland_, xwayland_, swaySocket_;
    QSize screen_;
    std::unique_ptr<QProcess> compositor_, keyboard_, pointer_;
    std::unique_ptr<PrivateDisplay> outer_;
};

}  // namespace testing

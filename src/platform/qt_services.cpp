#include "platform/qt_services.h"

#include "platform/file_access.h"
#include "platform/file_dialog.h"
#include "platform/frame_extents.h"
#include "platform/message_lines.h"
#include "platform/native_path.h"
#include "platform/session_environment.h"
#include "platform/sound_player.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

class QtTimer : public Timer {
public:
    QtTimer() {
        // A coarse timer may be 5 % off, and the animation's steps would show it.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    }
    void setInterval(int ms) override { timer_.setInterval(qMax(ms, 0)); }
    int interval() const override { return timer_.interval(); }
    void setEnabled(bool on) override {
        if (on && !timer_.isActive()) timer_.start();
        if (!on) timer_.stop();
    }
    bool isEnabled() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

QSettings settingsFor(const QString& app) { return QSettings(QSettings::IniFormat, QSettings::UserScope, app, app); }

double logicalDpi(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

QString programFilesDirectory(const QString& executableDirectory) {
    // Built: the sounds lie beside the program. Installed: in share/tamayura of its prefix.
    const QDir here(executableDirectory);
    if (here.exists(QStringLiteral("baang.wav"))) return here.absolutePath();
    const QString installed = here.absoluteFilePath(QStringLiteral("../share/tamayura"));
    if (QDir(installed).exists(QStringLiteral("baang.wav"))) return QDir::cleanPath(installed);
    return here.absolutePath();
}

QtServices::QtServices(QList<QByteArray> arguments, bool afterDashes)
    : arguments_(std::move(arguments)), afterDashes_(afterDashes) {}
QtServices::~QtServices() = default;

QString QtServices::settingsFilePath(const QString& app) {
    // Where QSettings keeps it, found without opening it: a QSettings reads its file at once.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + app +
           QLatin1Char('/') + app + QStringLiteral(".ini");
}

bool QtServices::settingsFileUsable(const QString& file) {
    // The editor writes a few kilobytes; a file a thousand times that is no file of ours.
    constexpr qint64 kLargestSettingsFile = 1 << 20;
    // Whatever is not a regular file stays what it is: a FIFO would hold the start for
    // ever, and a write through a link to a device would replace the device.
    const std::optional<QString> why = files::whyLeftAlone(file, kLargestSettingsFile);
    if (!why) return true;
    if (!settingsRefusalTold_) {
        std::fprintf(stderr, "Tamayura: settings neither read nor saved: %s is %s\n",
                     QFile::encodeName(file).constData(), why->toLocal8Bit().constData());
        settingsRefusalTold_ = true;
    }
    return false;
}

// A settings file of the user's own that cannot be read (its mode changed by hand) would
// stay so: every write keeps the file's mode, and its settings would be lost to the
// defaults. It goes back to its owner first. (Asked with the effective IDs and
// capabilities, as the read will be.)
static void giveBackToOwner(const QString& file) {
    const QFileInfo info(file);
    if (info.exists() && info.ownerId() == geteuid() &&
        ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), R_OK, AT_EACCESS) != 0)
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString QtServices::readSetting(const QString& app, const QString& section, const QString& key,
                                const QString& defaultValue) {
    const QString file = settingsFilePath(app);
    if (!settingsFileUsable(file)) return defaultValue;
    giveBackToOwner(file);
    QSettings s = settingsFor(app);
    const QVariant v = s.value(section + QLatin1Char('/') + key);
    if (!v.isValid()) return defaultValue;
    // An unquoted comma in a hand-edited file makes a list; it was one text.
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void QtServices::writeSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    const QString file = settingsFilePath(app);
    if (!settingsFileUsable(file)) return;
    giveBackToOwner(file);
    // Several instances share the file: each write goes to disk at once.
    QSettings s = settingsFor(app);
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
}

SoundPlayer& QtServices::sound() {
    if (!sound_) {
        sound_ = std::make_unique<SoundPlayer>([] {
            QMetaObject::invokeMethod(
                qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
        });
    }
    return *sound_;
}

void QtServices::playSound(const QString& path) { sound().play(path); }
void QtServices::preloadSounds(const QStringList& paths) {
    // From the event loop: by then the window's own plugins are loaded, and SDL's
    // forty-odd libraries load on the audio thread while the window is mapped.
    QTimer::singleShot(0, qApp, [this, paths] { sound().preload(paths); });
}

bool QtServices::launchProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The bus the editor kept itself from starting is the helper's own to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) == QLatin1String(kNoSessionBus)) {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
    }
    return process.startDetached();
}

bool QtServices::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

namespace {

// The title and the text, long lines wrapped: the box keeps its text within half the
// screen, or 500 pixels, when it can break it.
void fill(QMessageBox& box, QWidget* parent, const QString& prompt, const QString& title) {
    box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    box.setTextFormat(Qt::PlainText);
    QString text = prompt;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = qMin(screen ? screen->availableGeometry().width() / 2 : 500, 500);
    box.setText(wrapLongLines(text, box.fontMetrics(), room));
}

}  // namespace

Answer QtServices::messageBox(QWidget* parent, const QString& prompt, MessageButtons buttons, const QString& title) {
    QMessageBox box(parent);
    fill(box, parent, prompt, title);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (buttons != MessageButtons::Ok) {
        cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(buttons == MessageButtons::OkCancelDefaultCancel ? cancel : ok);
        box.setEscapeButton(cancel);
    } else {
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    // Closed by the window manager or the session, the box reports its escape button
    // as clicked; only a button really pressed (Esc presses キャンセル) counts here.
    QAbstractButton* pressed = nullptr;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                     [&pressed](QAbstractButton* button) { pressed = button; });
    box.exec();
    if (!cancel || pressed == ok) return Answer::Ok;
    return pressed == cancel ? Answer::Cancel : Answer::Closed;
}

void QtServices::notice(QWidget* parent, const QString& prompt) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    fill(*box, parent, prompt, QString());
    box->setDefaultButton(box->addButton(QMessageBox::Ok));
    box->show();
}

std::optional<QString> QtServices::fileDialog(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request);
}

std::optional<FontChoice> QtServices::fontDialog(QWidget* parent, const FontDialogRequest& request) {
    QFont initial(request.fontName);
    if (request.fontSize > 0) initial.setPointSizeF(request.fontSize);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return FontChoice{chosen.family(), chosen.pointSizeF()};
}

std::unique_ptr<Timer> QtServices::createTimer() { return std::make_unique<QtTimer>(); }

double QtServices::random() { return random_() / 4294967296.0; }

Twips QtServices::twips() { return {1440.0 / logicalDpi(true), 1440.0 / logicalDpi(false)}; }

QSize QtServices::screenSizeTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return twips().fromPixels(QRect(QPoint(), screen ? screen->geometry().size() : QSize(1024, 768))).size();
}

QSize QtServices::availableSizeTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return twips().fromPixels(QRect(QPoint(), screen ? screen->availableGeometry().size() : QSize(1024, 768))).size();
}

bool QtServices::placesWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

std::optional<QMargins> QtServices::frameExtents(QWidget* window) { return requestFrameExtents(window); }

QString QtServices::programDirectory() {
    return QDir::toNativeSeparators(programFilesDirectory(QCoreApplication::applicationDirPath()));
}
QString QtServices::currentDirectory() { return QDir::toNativeSeparators(QDir::currentPath()); }

QString QtServices::stateDirectory() {
    // The XDG base directory rule: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
    // Without either there is no folder of the user's to use: never one at the root.
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) {
        base = qgetenv("HOME");
        if (!base.startsWith('/')) return QString();
        base += "/.local/state";
    }
    return pathFromNative(base + "/tamayura");
}

Program::CommandLine QtServices::commandLine() {
    // Its bytes stay as they are (native_path.h).
    return {pathFromNative(arguments_.join(' ')), afterDashes_};
}

std::optional<qint64> QtServices::fileLength(const QString& path) { return files::fileLength(path); }
FileContents QtServices::readFile(const QString& path, qint64 most) { return files::readFile(path, most); }
std::optional<FileStamp> QtServices::fileStamp(const QString& path) { return files::fileStamp(path); }
FileOutcome QtServices::writeFile(const QString& path, const QByteArray& bytes) {
    return files::writeFile(path, bytes);
}

void QtServices::endProgram() {
    // Every settings write was already synced; nothing else is owed to the disk.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace platform

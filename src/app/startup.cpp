// Start-up and shutdown of the editor window: the settings it restores and the
// ones it writes when it closes, and the ends that come without a close of its own
// (the session's, a signal's).

#include "app/main_window.h"

#include "documents/document_commands.h"
#include "documents/recovery_keeper.h"
#include "effects/modes.h"
#include "platform/native_path.h"
#include "search/search_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSessionManager>
#include <QTimer>

#include <utility>

namespace app {

namespace {

// A file manager passes a URL (%U): a file of this machine, its bytes percent-encoded.
// Anything else is taken as the name it is.
QString fileOfUrl(const QString& argument) {
    if (!argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return argument;
    const QString rest = argument.mid(7);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString host = rest.left(slash);
    if (slash < 0 || (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0))
        return argument;
    return platform::pathFromNative(QByteArray::fromPercentEncoding(platform::nativePath(rest.mid(slash))));
}

// The file the command line names; none for a new document: "-n" (unless after "--"),
// nothing, or quotes with nothing between them. Quotes around the whole name go, unless
// a file is called so, quotes and all.
std::optional<QString> fileNamed(const platform::Program::CommandLine& line, platform::Files& files) {
    QString name = line.text;
    if (!line.afterDashes && name == QLatin1String("-n")) return std::nullopt;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) &&
        !files.fileStamp(name))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) return std::nullopt;
    return fileOfUrl(name);
}

}  // namespace

bool MainWindow::start() {
    // Outer sizes and places are the frame's, as the user sees it: learn it before the first show.
    placement_.refreshFrame();

    std::optional<QPoint> startPlace;
    if (services_.screen.placesWindows()) {
        startPlace = placement_.startPlace(settingsFile_.readPlace(outerGeometryTwips().topLeft()));
        placement_.moveOuterTo(*startPlace);
        placeToWrite_ = outerGeometryTwips().topLeft();
    }
    // Written once the first frame is up (paintEvent): the settings file's syncs would hold it
    // back by 2 ms or more. A window that is not shown writes as the event loop starts.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) writeStartPlace();
    });

    const settings::StoredSettings stored =
        settingsFile_.read({editor_->viewFont().family(), editor_->viewFont().pointSizeF(),
                            services_.program.programDirectory() + QDir::separator() + QStringLiteral("baang.wav")});

    if (stored.rememberedSize) placement_.restoreOuterSize(*stored.rememberedSize);

    editor_->setWordWrap(stored.wordWrap);

    QFont font = editor_->viewFont();
    if (stored.fontFamily) font.setFamily(*stored.fontFamily);
    if (stored.fontSize) font.setPointSizeF(*stored.fontSize);
    editor_->setViewFont(font);

    effects_.setTables(stored.effects);
    effects_.setSoundSwitch(stored.soundSwitch);
    effects_.setUseDefaults(stored.useDefaults);
    effects_.setMode(stored.mode);

    // What an editor that ended without saving left behind comes before the named file:
    // taken, it stands in the file's place, which the question says.
    const std::optional<QString> named = fileNamed(services_.program.commandLine(), services_.files);
    const int quitsBefore = quits_;
    const documents::RecoveryKeeper::Offer offer = recovery_->offerLeftCopy(named);
    if (quits_ != quitsBefore) return false;  // the session ended with the question up
    if (offer != documents::RecoveryKeeper::Offer::Taken) {
        if (named)
            documents_->openFromCommandLine(*named);
        else
            document_.startUntitled(documents::kUntitled);  // save as proposes the bare name until a new document
    }

    // A box shown meanwhile made the window's own for its parent, at a place of Qt's.
    if (startPlace) placement_.moveOuterTo(*startPlace);
    return quits_ == quitsBefore;
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // After this frame has gone to the screen.
    if (startPlacePending_) QTimer::singleShot(0, this, &MainWindow::writeStartPlace);
}

void MainWindow::writeStartPlace() {
    if (!startPlacePending_) return;
    startPlacePending_ = false;
    if (placeToWrite_)
        settingsFile_.writePlace(*placeToWrite_);
    else
        settingsFile_.keepPlace();  // the compositor places the window: the stored place waits for one that lets it
}

void MainWindow::commitSessionData(QSessionManager& manager) {
    // Asking for leave to interact waits for the session manager's answer. A cancel is
    // told with the end of the interaction, which Qt sends when this returns: releasing
    // first would report "done" and lose it.
    const bool mayAsk = document_.isModified() && manager.allowsInteraction();
    if (!sessionMayEnd(mayAsk))
        manager.cancel();
    else if (mayAsk)
        manager.release();
}

bool MainWindow::sessionMayEnd(bool mayAsk) {
    if (!document_.isModified()) return true;
    if (!mayAsk) {
        recovery_->keepNow();
        endingUnasked_ = true;
        return true;
    }
    if (!documents_->mayDiscardChanges(documents::DocumentCommands::DiscardFor::Exit)) return false;
    discardAgreed_ = true;
    return true;
}

void MainWindow::endOnSignal() {
    recovery_->keepNow();
    services_.program.endProgram();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The session manager's last word is the application's quit, which closes the
    // windows at once; the session may also be called off, which Qt does not tell.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        sessionQuitting_ = true;
        ++quits_;
        QTimer::singleShot(0, this, [this] { sessionQuitting_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::mayClose() {
    // Answered already for this session's end, or nobody there to answer. Any other
    // close finds the session's answer void.
    if (!std::exchange(sessionQuitting_, false)) discardAgreed_ = endingUnasked_ = false;
    if (discardAgreed_ || endingUnasked_) return true;
    return documents_->mayDiscardChanges(documents::DocumentCommands::DiscardFor::Exit);
}

void MainWindow::writeClosingSettings() {
    writeStartPlace();  // before the place the window closes at
    search_->closeDialog();

    settings::ClosingSettings closing;
    // A minimized window keeps its place on the screen; only a maximized one
    // leaves the place written at start.
    if (!isMaximized() && services_.screen.placesWindows()) {
        placement_.refreshFrame();
        closing.place = outerGeometryTwips().topLeft();
    }
    closing.wordWrap = editor_->wordWrap();
    closing.fontFamily = editor_->viewFont().family();
    closing.fontSize = editor_->viewFont().pointSizeF();
    closing.mode = effects_.mode();
    closing.useDefaults = effects_.useDefaults();
    settingsFile_.writeOnClose(closing);

    if (settingsDialog_) settingsDialog_->close();
}

}  // namespace app

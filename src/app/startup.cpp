// Start-up and shutdown of the editor window: the settings it restores and the
// ones it writes when it closes.

#include "app/main_window.h"

#include "effects/modes.h"
#include "search/search_commands.h"
#include "platform/fonts.h"
#include "platform/settings_keys.h"
#include "platform/settings_text.h"

#include <QAction>
#include <QDir>
#include <QLabel>

namespace {

constexpr int kCascadePixels = 20;

// Font sizes a view can take; a stored size outside them keeps the current one.
constexpr double kMinFontSize = 1, kMaxFontSize = 500;

}  // namespace

void MainWindow::start() {
    platform::Services& s = services_;
    auto read = [&s](const QString& key, const QString& def) {
        return s.readSetting(keys::App, keys::Section, key, def);
    };
    auto write = [&s](const QString& key, const QString& value) {
        s.writeSetting(keys::App, keys::Section, key, value);
    };
    using platform::numberText;

    // Outer sizes and places are the frame's, as the user sees it: learn it before the first show.
    refreshFrame();

    // Each start opens 20 pixels lower and further right than the stored place,
    // back to 0 where the window would pass the screen's bottom or right edge.
    // A place above or left of the screen (an edited store) starts at its edge.
    const QRect outer = outerGeometryTwips();
    qint64 top = platform::readInt32(read(keys::Top, numberText(outer.top())), outer.top());
    qint64 left = platform::readInt32(read(keys::Left, numberText(outer.left())), outer.left());
    top = qMax<qint64>(top + qRound(kCascadePixels * twips_.perPixelY), 0);
    left = qMax<qint64>(left + qRound(kCascadePixels * twips_.perPixelX), 0);
    const QSize screen = s.screenSizeTwips();
    if (top + outer.height() > screen.height()) top = 0;
    if (left + outer.width() > screen.width()) left = 0;
    moveOuterTo(QPoint(twips_.toPixelsX(int(left)), twips_.toPixelsY(int(top))));
    write(keys::Top, numberText(outerGeometryTwips().top()));
    write(keys::Left, numberText(outerGeometryTwips().left()));

    // The remembered size; sizes past the 16-bit range (a wide screen) apply too.
    const qint32 width = platform::readInt32(
        s.readSetting(keys::App, keys::SizeSection, keys::Width, QStringLiteral("-1")), -1);
    if (width != -1) {
        const qint32 height = platform::readInt32(
            s.readSetting(keys::App, keys::SizeSection, keys::Height, QStringLiteral("-1")), -1);
        if (height != -1 && width > 0 && height > 0)
            resizeOuter(QSize(twips_.toPixelsX(width), twips_.toPixelsY(height)));
    }

    wordWrapAction->setChecked(platform::readBoolean(read(keys::Orikaesi, QStringLiteral("False"))).value_or(false));
    state.textIndex = wordWrapAction->isChecked() ? 1 : 0;
    views[1 - state.textIndex]->hide();

    QFont font = views[0]->font();
    const QString family = read(keys::Font, font.family());
    if (!family.trimmed().isEmpty()) font.setFamily(family);
    const std::optional<double> size = platform::wholeNumber(read(keys::FontSize, numberText(font.pointSizeF())));
    if (size && *size >= kMinFontSize && *size <= kMaxFontSize) font.setPointSizeF(*size);
    views[0]->setFont(font);
    views[1]->setFont(views[0]->font());

    commonDialog.CancelError = true;

    const QString defaultSound = s.programDirectory() + QDir::separator() + QStringLiteral("baang.wav");
    for (int i = 0; i < effects::kKeyClassCount; ++i) {
        state.soundFlags[i] = platform::readInt32(read(keys::perClass(keys::Narasu, i), QStringLiteral("1")), 1);
        state.soundFiles[i] = read(keys::perClass(keys::NarasuName, i), defaultSound);
        state.shootFlags[i] = platform::readInt32(read(keys::perClass(keys::Dance, i), QStringLiteral("1")), 1);
    }

    state.soundSwitch = platform::readInt32(read(keys::Narasu, QStringLiteral("1")), 1);
    soundAction->setChecked(state.soundSwitch != 0);

    state.useDefaults = platform::readInt32(read(keys::UseDefoult, QStringLiteral("1")), 1);

    // The mode change adds the 1 back. -32768 has no predecessor, so it reads as the default.
    qint16 mode = platform::readInt16(read(keys::Mode, QStringLiteral("1")), 1);
    if (mode == std::numeric_limits<qint16>::min()) mode = 1;
    state.mode = qint16(mode - 1);
    changeMode();

    // The command line names a file, in double quotes or taken whole, spaces and all.
    // Quotes with nothing between them name no file: that starts an untitled document too.
    const QString arguments = s.commandLine();
    const bool untitled = arguments.isEmpty() || arguments == QLatin1String("-n");
    QString path = arguments;
    if (!untitled && path.startsWith(QLatin1Char('"'))) path = path.mid(1, path.size() - 2);
    if (!untitled && !path.isEmpty()) {
        commonDialog.FileName = path;
        state.docTitle = s.fileTitle(path);
        openFile(5);
    } else {
        setCleanCaption(UNTITLED);
        statusLabel->setText(UNTITLED);
        state.docTitle = UNTITLED;
        commonDialog.FileName += UNTITLED;
    }
}

bool MainWindow::mayClose() {
    if (state.modified != 1) return true;
    const int answer = services_.messageBox(
        this, QStringLiteral("文章が変更されています。\r\n保存せずに終了しますか？"), platform::OkCancelDefaultCancel);
    return answer != platform::AnswerCancel;
}

void MainWindow::writeClosingSettings() {
    platform::Services& s = services_;
    auto write = [&s](const QString& key, const QString& value) {
        s.writeSetting(keys::App, keys::Section, key, value);
    };
    using platform::numberText;

    search_->closeDialog();

    // A minimized window keeps its place on the screen; only a maximized one
    // leaves the place written at start.
    if (!isMaximized()) {
        refreshFrame();
        const QRect outer = outerGeometryTwips();
        write(keys::Top, numberText(outer.top()));
        write(keys::Left, numberText(outer.left()));
    }
    write(keys::Orikaesi, platform::booleanText(wordWrapAction->isChecked()));
    write(keys::Font, views[0]->font().family());
    write(keys::FontSize, numberText(views[0]->font().pointSizeF()));
    write(keys::Mode, numberText(state.mode));
    write(keys::UseDefoult, numberText(state.useDefaults));

    if (SettingsDialog) SettingsDialog->close();
}

// The small commands of the edit and view menus that act on the window itself:
// select all, font, remember size, the sound switch and the readme.

#include "app/main_window.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QUrl>

namespace app {

namespace {
const QString kReadme = QStringLiteral("tamayura.html");
}

void MainWindow::selectAll() {
    editor::EditView* view = currentView();
    view->setSelectionStart(0);
    view->setSelectionLength(view->textLength());
}

void MainWindow::chooseFont() {
    // The dialog lists the faces there are: it opens on the one the view really draws
    // with ("ＭＳ ゴシック" is drawn by a substitute here).
    QFont font = editor_->viewFont();
    const QString drawn = QFontInfo(font).family();
    const std::optional<platform::FontChoice> chosen = services_.dialogs.fontDialog(this, {drawn, font.pointSizeF()});
    if (!chosen) return;
    // Only the name and the size are taken. The face the view already draws with keeps
    // its stored name.
    if (!chosen->name.isEmpty() && chosen->name != drawn) font.setFamily(chosen->name);
    if (chosen->size > 0) font.setPointSizeF(chosen->size);
    editor_->setViewFont(font);
}

void MainWindow::rememberWindowSize() { settingsFile_.writeRememberedSize(placement_.outerSizeToRemember()); }

void MainWindow::toggleSound() {
    // The check mark shows the switch; a menu click has toggled it already.
    effects_.setSoundSwitch(effects_.soundSwitch() != 0 ? 0 : 1);
    settingsFile_.writeSoundSwitch(effects_.soundSwitch());
}

void MainWindow::showReadme() {
    // The readme of the current directory, as always; the one that ships with the
    // program when there is none, so the key works however the editor was started.
    QString readme = QDir(services_.program.currentDirectory()).filePath(kReadme);
    if (!QFileInfo::exists(readme)) readme = QDir(services_.program.programDirectory()).filePath(kReadme);
    if (!services_.launcher.openUrl(QUrl::fromLocalFile(readme)))
        services_.dialogs.messageBox(
            this, QStringLiteral("ガイドを開けませんでした。\r\n") + QDir::toNativeSeparators(readme),
            platform::MessageButtons::Ok);
}

}  // namespace app

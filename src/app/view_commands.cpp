// The small commands of the edit and view menus that act on the window itself:
// select all, word wrap, font, remember size, the sound switch and the readme.

#include "app/frm_main.h"

#include "platform/settings_keys.h"
#include "platform/settings_text.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QScopedValueRollback>
#include <QUrl>

namespace {
const QString kReadme = QStringLiteral("tamayura.html");
}

void frmMain::SelectAllText() {
    platform::EditView* view = currentView();
    view->setSelStart(0);
    view->setSelLength(view->textLength());
}

void frmMain::mnuHOrikaesu_Click() {
    platform::EditView* shown = currentView();
    platform::EditView* other = txtMain[1 - state.textIndex];
    const bool hadFocus = shown->hasFocus();
    shown->hide();
    {
        // The same text in the other view is no change of the document.
        const QScopedValueRollback<bool> quiet(viewSwitching_, true);
        other->setText(shown->Text());
    }
    state.textIndex = qint16(1 - state.textIndex);
    other->show();
    // The check mark follows the view (a menu click has toggled it already).
    mnuHOrikaesu->setChecked(state.textIndex == 1);
    if (hadFocus) other->setFocus();  // typing goes on where it was going
}

void frmMain::mnuHFont_Click() {
    // The dialog lists the faces there are: it opens on the one the view really draws
    // with ("ＭＳ ゴシック" is drawn by a substitute here).
    const QString drawn = QFontInfo(currentView()->font()).family();
    CommonDialog1.FontName = drawn;
    CommonDialog1.FontSize = currentView()->font().pointSizeF();
    if (CommonDialog1.ShowFont() != 0) return;
    // Only the name and the size are taken, by both views, whichever is current. The
    // face the view already draws with keeps its stored name.
    for (platform::EditView* view : txtMain) {
        QFont font = view->font();
        if (!CommonDialog1.FontName.isEmpty() && CommonDialog1.FontName != drawn) font.setFamily(CommonDialog1.FontName);
        if (CommonDialog1.FontSize > 0) font.setPointSizeF(CommonDialog1.FontSize);
        view->setFont(font);
    }
}

void frmMain::mnuFSetSize_Click() {
    refreshFrame();  // the frame as it is now: maximized, a window manager draws another
    const QRect outer = outerGeometryTwips();
    services_.writeSetting(keys::App, keys::SizeSection, keys::Width, platform::numberText(outer.width()));
    services_.writeSetting(keys::App, keys::SizeSection, keys::Height, platform::numberText(outer.height()));
}

void frmMain::mnuHNarasu_Click() {
    // The check mark shows the switch; a menu click has toggled it already.
    state.soundSwitch = state.soundSwitch != 0 ? 0 : 1;
    mnuHNarasu->setChecked(state.soundSwitch != 0);
    services_.writeSetting(keys::App, keys::Section, keys::Narasu, platform::numberText(state.soundSwitch));
}

void frmMain::mnuHHelp_Click() {
    // The readme of the current directory, as always; the one that ships with the
    // program when there is none, so the key works however the editor was started.
    QString readme = QDir(services_.currentDirectory()).filePath(kReadme);
    if (!QFileInfo::exists(readme)) readme = QDir(services_.programDirectory()).filePath(kReadme);
    services_.openUrl(QUrl::fromLocalFile(readme));
}

#include "search/frm_kensaku.h"

#include "platform/edit_view.h"
#include "platform/services.h"
#include "platform/twips.h"
#include "search/search_engine.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <limits>

namespace search {
namespace {

// Where the window opens on the screen and its client area, in twips.
constexpr int kLeft = 2400, kTop = 2355;
constexpr int kClientWidth = 4890, kClientHeight = 1710;

}  // namespace

void ClickField::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
}

// A dialog owned by the main window stays with it and keeps out of the task bar.
// Not a Qt::Tool window: Qt lets a tool window pass every key its owner has a
// shortcut for on to the owner, so Ctrl+N or Ctrl+Q typed here would act on the
// document. The title bar has only the close box.
frmKensaku::frmKensaku(SearchContext context, MainWindowCommands commands)
    : QDialog(context.mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      x_(std::move(context)),
      commands_(std::move(commands)) {
    setWindowTitle(QStringLiteral("検索、置換"));
    setModal(false);
    buildControls();

    const platform::Twips t{x_.services.twipsPerPixelX(), x_.services.twipsPerPixelY()};
    setFixedSize(t.toPixelsX(kClientWidth), t.toPixelsY(kClientHeight));
    move(t.toPixelsX(kLeft), t.toPixelsY(kTop));
}

void frmKensaku::buildControls() {
    const platform::Twips t{x_.services.twipsPerPixelX(), x_.services.twipsPerPixelY()};

    // Created in the order of the layout, top to bottom, fields before buttons;
    // that is also the order Tab follows.
    Label1[0] = new QLabel(QStringLiteral("検索文字列"), this);
    t.place(Label1[0], 0, 60, 1755, 195);
    txtKensaku = new ClickField(this);
    t.place(txtKensaku, 0, 300, 2415, 270);
    Label1[1] = new QLabel(QStringLiteral("置換する文字列"), this);
    t.place(Label1[1], 0, 720, 1755, 195);
    txtTikan = new ClickField(this);
    t.place(txtTikan, 0, 960, 2415, 270);
    // A line edit stops at 32,767 characters without a word; a long pasted text must stay whole.
    for (QLineEdit* field : {static_cast<QLineEdit*>(txtKensaku), static_cast<QLineEdit*>(txtTikan)})
        field->setMaxLength(std::numeric_limits<int>::max());
    // Each field is named by the caption above it, for a screen reader.
    Label1[0]->setBuddy(txtKensaku);
    Label1[1]->setBuddy(txtTikan);
    chkOomoji = new QCheckBox(QStringLiteral("大文字小文字を区別しない"), this);
    t.place(chkOomoji, 0, 1380, 2415, 255);

    cmdKensaku = new QPushButton(QStringLiteral("ここから検索 (F3)"), this);
    t.place(cmdKensaku, 2460, 60, 2415, 375);
    cmdKensaku->setDefault(true);
    cmdTikan = new QPushButton(QStringLiteral("置換して次を検索 (Ctrl+F3)"), this);
    t.place(cmdTikan, 2460, 480, 2415, 375);
    cmdTikanAll = new QPushButton(QStringLiteral("すべて置換"), this);
    t.place(cmdTikanAll, 2460, 900, 2415, 375);
    // Esc closes the dialog through QDialog's own reject, as this button does.
    cmdCancel = new QPushButton(QStringLiteral("OK"), this);
    t.place(cmdCancel, 2460, 1320, 2415, 375);
    setActionsEnabled(false);

    connect(txtKensaku, &QLineEdit::textChanged, this, &frmKensaku::txtKensaku_Change);
    connect(txtTikan, &QLineEdit::textChanged, this, &frmKensaku::txtTikan_Change);
    connect(txtKensaku, &ClickField::Click, txtKensaku, &QLineEdit::selectAll);
    connect(txtTikan, &ClickField::Click, txtTikan, &QLineEdit::selectAll);
    connect(chkOomoji, &QCheckBox::toggled, this, &frmKensaku::chkOomoji_Click);
    connect(cmdKensaku, &QPushButton::clicked, this, &frmKensaku::cmdKensaku_Click);
    connect(cmdTikan, &QPushButton::clicked, this, &frmKensaku::cmdTikan_Click);
    connect(cmdTikanAll, &QPushButton::clicked, this, &frmKensaku::cmdTikanAll_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    // Key events go to the focused control first; watching each control is how
    // the window sees them before the control does.
    for (QWidget* w : {static_cast<QWidget*>(txtKensaku), static_cast<QWidget*>(txtTikan),
                       static_cast<QWidget*>(chkOomoji), static_cast<QWidget*>(cmdKensaku),
                       static_cast<QWidget*>(cmdTikan), static_cast<QWidget*>(cmdTikanAll),
                       static_cast<QWidget*>(cmdCancel)})
        w->installEventFilter(this);
}

void frmKensaku::Form_Load() {
    if (!x_.findText.isEmpty()) {
        setActionsEnabled(true);
        txtKensaku->setText(x_.findText);
    }
    txtTikan->setText(x_.replaceText);
    setWindowIcon(x_.mainWindow->windowIcon());
    show();
    txtKensaku->setFocus(Qt::OtherFocusReason);
    chkOomoji->setChecked(x_.ignoreCase != 0);
}

void frmKensaku::setActionsEnabled(bool on) {
    cmdTikan->setEnabled(on);
    cmdTikanAll->setEnabled(on);
    cmdKensaku->setEnabled(on);
}

// Emptying the field keeps the last search text, so F3 goes on finding it.
void frmKensaku::txtKensaku_Change(const QString& text) {
    setActionsEnabled(!text.isEmpty());
    if (!text.isEmpty()) x_.findText = text;
}

void frmKensaku::txtTikan_Change(const QString& text) { x_.replaceText = text; }

void frmKensaku::chkOomoji_Click(bool checked) { x_.ignoreCase = checked ? 1 : 0; }

void frmKensaku::afterFind(bool found) {
    if (found) {
        platform::EditView* view = x_.currentView();
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    } else {
        x_.services.messageBox(this, kNotFoundMessage, platform::OkOnly);
    }
}

void frmKensaku::cmdKensaku_Click() {
    afterFind(FindNext(*x_.currentView(), x_.findText, x_.ignoreCase));
}

void frmKensaku::cmdTikan_Click() {
    afterFind(ReplaceAndFindNext(*x_.currentView(), x_.findText, x_.replaceText, x_.ignoreCase));
}

void frmKensaku::cmdTikanAll_Click() {
    const qsizetype count = ReplaceAll(*x_.currentView(), x_.findText, x_.replaceText, x_.ignoreCase);
    x_.services.messageBox(this, QString::number(count) + QStringLiteral("個を置換しました。"), platform::OkOnly);
}

bool frmKensaku::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3) previewF3(key->modifiers());
    }
    // The key is never consumed: the focused control still gets it.
    return QDialog::eventFilter(watched, event);
}

void frmKensaku::previewF3(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers shift =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (shift == Qt::NoModifier) commands_.findNext();
    else if (shift == Qt::ControlModifier) commands_.replaceAndFindNext();
    else return;
    x_.mainWindow->activateWindow();
}

}  // namespace search

#include "search/search_dialog.h"

#include "editor/edit_view.h"
#include "editor/editor_pane.h"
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// A dialog owned by the main window stays with it and keeps out of the task bar.
// Not a Qt::Tool window: Qt lets a tool window pass every key its owner has a
// shortcut for on to the owner, so Ctrl+N or Ctrl+Q typed here would act on the
// document. The title bar has only the close box.
SearchDialog::SearchDialog(const SearchState& lastSearch, SearchContext context)
    : QDialog(context.mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      search_(lastSearch),
      context_(context) {
    setWindowTitle(QStringLiteral("検索、置換"));
    setModal(false);
    buildControls();

    const platform::Twips t = context_.twips;
    setFixedSize(t.toPixelsX(kClientWidth), t.toPixelsY(kClientHeight));
    move(t.toPixelsX(kLeft), t.toPixelsY(kTop));
}

void SearchDialog::buildControls() {
    const platform::Twips t = context_.twips;

    // Created in the order of the layout, top to bottom, fields before buttons;
    // that is also the order Tab follows.
    fieldLabels[0] = new QLabel(QStringLiteral("検索文字列"), this);
    t.place(fieldLabels[0], 0, 60, 1755, 195);
    findField = new ClickField(this);
    t.place(findField, 0, 300, 2415, 270);
    fieldLabels[1] = new QLabel(QStringLiteral("置換する文字列"), this);
    t.place(fieldLabels[1], 0, 720, 1755, 195);
    replaceField = new ClickField(this);
    t.place(replaceField, 0, 960, 2415, 270);
    // A line edit stops at 32,767 characters without a word; a long pasted text must stay whole.
    for (QLineEdit* field : {static_cast<QLineEdit*>(findField), static_cast<QLineEdit*>(replaceField)})
        field->setMaxLength(std::numeric_limits<int>::max());
    // Each field is named by the caption above it, for a screen reader.
    fieldLabels[0]->setBuddy(findField);
    fieldLabels[1]->setBuddy(replaceField);
    ignoreCaseBox = new QCheckBox(QStringLiteral("大文字小文字を区別しない"), this);
    t.place(ignoreCaseBox, 0, 1380, 2415, 255);

    findButton = new QPushButton(QStringLiteral("ここから検索 (F3)"), this);
    t.place(findButton, 2460, 60, 2415, 375);
    findButton->setDefault(true);
    replaceButton = new QPushButton(QStringLiteral("置換して次を検索 (Ctrl+F3)"), this);
    t.place(replaceButton, 2460, 480, 2415, 375);
    replaceAllButton = new QPushButton(QStringLiteral("すべて置換"), this);
    t.place(replaceAllButton, 2460, 900, 2415, 375);
    // Esc closes the dialog through QDialog's own reject, as this button does.
    okButton = new QPushButton(QStringLiteral("OK"), this);
    t.place(okButton, 2460, 1320, 2415, 375);
    setActionsEnabled(false);

    connect(findField, &QLineEdit::textChanged, this, &SearchDialog::findTextEdited);
    connect(replaceField, &QLineEdit::textChanged, this, &SearchDialog::replaceTextEdited);
    connect(findField, &ClickField::clicked, findField, &QLineEdit::selectAll);
    connect(replaceField, &ClickField::clicked, replaceField, &QLineEdit::selectAll);
    connect(ignoreCaseBox, &QCheckBox::toggled, this, &SearchDialog::ignoreCaseToggled);
    connect(findButton, &QPushButton::clicked, this, &SearchDialog::findClicked);
    connect(replaceButton, &QPushButton::clicked, this, &SearchDialog::replaceClicked);
    connect(replaceAllButton, &QPushButton::clicked, this, &SearchDialog::replaceAllClicked);
    connect(okButton, &QPushButton::clicked, this, &QWidget::close);

    // Key events go to the focus widget first; an event filter on each child is how
    // the dialog sees them before the child does.
    for (QWidget* w :
         {static_cast<QWidget*>(findField), static_cast<QWidget*>(replaceField), static_cast<QWidget*>(ignoreCaseBox),
          static_cast<QWidget*>(findButton), static_cast<QWidget*>(replaceButton),
          static_cast<QWidget*>(replaceAllButton), static_cast<QWidget*>(okButton)})
        w->installEventFilter(this);
}

void SearchDialog::showAndFocus() {
    if (!search_.findText.isEmpty()) {
        setActionsEnabled(true);
        findField->setText(search_.findText);
    }
    replaceField->setText(search_.replaceText);
    setWindowIcon(context_.mainWindow->windowIcon());
    show();
    findField->setFocus(Qt::OtherFocusReason);
    ignoreCaseBox->setChecked(search_.ignoreCase);
}

void SearchDialog::setActionsEnabled(bool on) {
    replaceButton->setEnabled(on);
    replaceAllButton->setEnabled(on);
    findButton->setEnabled(on);
}

// Emptying the field keeps the last search text, so F3 goes on finding it.
void SearchDialog::findTextEdited(const QString& text) {
    setActionsEnabled(!text.isEmpty());
    if (text.isEmpty()) return;
    search_.findText = text;
    emit searchEdited(search_);
}

void SearchDialog::replaceTextEdited(const QString& text) {
    search_.replaceText = text;
    emit searchEdited(search_);
}

void SearchDialog::ignoreCaseToggled(bool checked) {
    search_.ignoreCase = checked;
    emit searchEdited(search_);
}

void SearchDialog::done(int result) {
    if (running_ > 0) {
        closeWaiting_ = true;  // the dialog stays until the command is done
        return;
    }
    QDialog::done(result);
}

SearchDialog::Running::~Running() {
    if (--dialog_.running_ > 0 || !dialog_.closeWaiting_) return;
    dialog_.closeWaiting_ = false;
    dialog_.close();
}

void SearchDialog::afterFind(bool found) {
    if (found) {
        editor::EditView* view = context_.pane.current();
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    } else {
        context_.dialogs.messageBox(this, kNotFoundMessage, platform::MessageButtons::Ok);
    }
}

void SearchDialog::findClicked() {
    const Running running(*this);
    afterFind(findNextIn(*context_.pane.current(), search_.findText, search_.ignoreCase));
}

void SearchDialog::replaceClicked() {
    const Running running(*this);
    afterFind(
        replaceAndFindNextIn(*context_.pane.current(), search_.findText, search_.replaceText, search_.ignoreCase));
}

void SearchDialog::replaceAllClicked() {
    const Running running(*this);
    const qsizetype count =
        replaceAllIn(*context_.pane.current(), search_.findText, search_.replaceText, search_.ignoreCase);
    context_.dialogs.messageBox(this, QString::number(count) + QStringLiteral("個を置換しました。"),
                                platform::MessageButtons::Ok);
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3) previewF3(key->modifiers());
    }
    // The key is never consumed: the focus widget still gets it.
    return QDialog::eventFilter(watched, event);
}

void SearchDialog::previewF3(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers shift =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const Running running(*this);
    if (shift == Qt::NoModifier)
        emit findNextRequested();
    else if (shift == Qt::ControlModifier)
        emit replaceAndFindNextRequested();
    else
        return;
    context_.mainWindow->activateWindow();
}

}  // namespace search

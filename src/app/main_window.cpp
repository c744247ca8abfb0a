#include "app/main_window.h"

#include "dialogs/about_box.h"
#include "dialogs/settings_dialog.h"
#include "documents/document_commands.h"
#include "documents/recovery_keeper.h"
#include "effects/keystroke_feedback.h"
#include "effects/modes.h"
#include "effects/status_strip.h"
#include "platform/filtered_accessible.h"
#include "platform/native_path.h"
#include "platform/reader_presence.h"
#include "search/search_commands.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

// The pictures are compiled into the core library; a static library must ask for them,
// from outside any namespace.
static void loadPictures() { Q_INIT_RESOURCE(assets); }

namespace app {

namespace {

const QString kProgramName = QStringLiteral("Tamayura");
const QString kCaptionSuffix = QStringLiteral("  ") + kProgramName;

// The client area at creation and where it stands on the screen, in twips.
constexpr int kCreatedLeft = 1665, kCreatedTop = 1950;
constexpr int kCreatedClientWidth = 5520, kCreatedClientHeight = 4560;

// --- what a screen reader finds ------------------------------------------------
// The window is a plain QWidget, which Qt presents as an anonymous pane: a reader
// needs a frame, named by the caption. The client area shows a reader only the
// children it finds (platform/reader_presence.h).
const QString kClientAreaName = QStringLiteral("clientArea");

QAccessibleInterface* readerInterface(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (className == QLatin1String(MainWindow::staticMetaObject.className()))
        return new QAccessibleWidget(w, QAccessible::Window);
    // The client area with only the children a reader finds.
    if (w->objectName() == kClientAreaName)
        return new platform::FilteredAccessible(w, QAccessible::Client, platform::readerFinds);
    // No name and no live role, should a change of the card reach the reader anyway.
    if (platform::hasReaderPresence(w, platform::ReaderPresence::Never))
        return new QAccessibleWidget(w, QAccessible::Pane);
    return nullptr;
}

}  // namespace

MainWindow::MainWindow(platform::Services services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      twips_(services.screen.twips()),
      placement_(*this, services.screen, services.clock, twips_),
      settingsFile_(services.settingsStore),
      effects_(services.program.programDirectory()) {
    loadPictures();
    setWindowTitle(kProgramName);

    // The window takes the desktop's button-face colours; the Guilty and Normal
    // strips take them over.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    p.setColor(QPalette::WindowText, p.color(QPalette::ButtonText));
    setPalette(p);

    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/pictures/icon16.xpm")));
    icon.addPixmap(QPixmap(QStringLiteral(":/pictures/icon32.xpm")));
    setWindowIcon(icon);

    buildMenus();
    client_ = new QWidget(this);
    buildControls();
    wireMenus();

    buildEffects();
    buildDocuments();
    buildSearch();

    setClientSizeTwips(QSize(kCreatedClientWidth, kCreatedClientHeight));
    setGeometry(QRect(QPoint(twips_.toPixelsX(kCreatedLeft), twips_.toPixelsY(kCreatedTop)), size()));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildDocuments() {
    // The change rule: the first change of either view's text after a clean state
    // marks the document modified.
    connect(editor_, &editor::EditorPane::textEdited, &document_, &documents::Document::markModified);
    connect(&document_, &documents::Document::modifiedChanged, this, &MainWindow::showDocumentState);
    connect(&document_, &documents::Document::identityChanged, this, &MainWindow::showDocumentIdentity);
    // The views join and split lines with the document's line break.
    editor_->setLineBreak(document_.lineBreak());
    connect(&document_, &documents::Document::lineBreakChanged, editor_, &editor::EditorPane::setLineBreak);

    documents_ =
        std::make_unique<documents::DocumentCommands>(services_.files, services_.dialogs, services_.program,
                                                      services_.launcher, settingsFile_, document_, *editor_, this);
    recovery_ = std::make_unique<documents::RecoveryKeeper>(services_.clock, services_.dialogs, services_.program,
                                                            document_, *editor_, this);
    connect(editor_, &editor::EditorPane::textEdited, recovery_.get(), &documents::RecoveryKeeper::documentChanged);
    connect(&document_, &documents::Document::modifiedChanged, recovery_.get(),
            &documents::RecoveryKeeper::modifiedChanged);
    // An answer given at the session's end is for the text as it stood then.
    connect(editor_, &editor::EditorPane::textEdited, this, [this] { discardAgreed_ = endingUnasked_ = false; });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &MainWindow::commitSessionData, Qt::DirectConnection);
        app->installEventFilter(this);  // to tell the session's last step from the user's close
    }
    connect(documents_.get(), &documents::DocumentCommands::closeRequested, this, &MainWindow::close);
    connect(documents_.get(), &documents::DocumentCommands::aboutToWrite, recovery_.get(),
            &documents::RecoveryKeeper::keepNow);
    documents::DocumentCommands* commands = documents_.get();
    connect(menu_.newAction, &QAction::triggered, commands, &documents::DocumentCommands::newDocument);
    connect(menu_.openAction, &QAction::triggered, commands, &documents::DocumentCommands::openFromMenu);
    connect(menu_.saveAction, &QAction::triggered, commands, &documents::DocumentCommands::save);
    connect(menu_.saveAsAction, &QAction::triggered, commands, &documents::DocumentCommands::saveAs);
    connect(menu_.saveAndExitAction, &QAction::triggered, commands, &documents::DocumentCommands::saveAndExit);
    connect(menu_.helperAction, &QAction::triggered, commands, &documents::DocumentCommands::chooseHelper);
}

void MainWindow::buildEffects() {
    // A mode change: the strip, the figure and the card take their look, the window lays
    // itself out for the strip's height, and the tables' sounds are decoded ahead.
    connect(&effects_, &effects::EffectSettings::modeChanged, statusStrip_, &effects::StatusStrip::setMode);
    connect(&effects_, &effects::EffectSettings::modeChanged, this, [this](qint16 mode) {
        if (mode >= effects::Guilty && mode <= effects::Normal) figure_->setVisible(mode == effects::Guilty);
        layOutControls();
        preloadSounds();
    });
    connect(&effects_, &effects::EffectSettings::modeChanged, cardPanel_, &effects::TitleCardPanel::setMode);

    connect(cardPanel_, &effects::TitleCardPanel::shot, figure_, &effects::Figure::hit);
    keystrokeFeedback_ = new effects::KeystrokeFeedback(services_.sound, effects_, *cardPanel_, *figure_, this);
    connect(editor_, &editor::EditorPane::characterTyped, keystrokeFeedback_, &effects::KeystrokeFeedback::onCharacter);
    connect(editor_, &editor::EditorPane::inputModeChanged, keystrokeFeedback_,
            &effects::KeystrokeFeedback::setInputMode);
    connect(editor_, &editor::EditorPane::inputModeChanged, cardPanel_, &effects::TitleCardPanel::setInputMode);
}

void MainWindow::buildControls() {
    QAccessible::installFactory(readerInterface);  // once: a factory installed again is ignored
    const platform::Twips& t = twips_;
    client_->setObjectName(kClientAreaName);
    editor_ = new editor::EditorPane(client_);
    editor_->place(t.toPixels(QRect(0, 0, 3015, 1995)));

    statusStrip_ = new effects::StatusStrip(client_);
    t.place(statusStrip_, 0, 3960, 5535, effects::kTallStrip);

    figure_ = new effects::Figure(client_, services_.clock);
    t.place(figure_, 4980, 4020, 480, 480);
    platform::setReaderPresence(figure_, platform::ReaderPresence::WhileShown);
    figure_->setAccessibleName(QStringLiteral("キャラクター"));

    // The card panel lies above the strip and the picture.
    cardPanel_ = new effects::TitleCardPanel(client_, services_.clock, services_.sound, twips_, effects_);
}

void MainWindow::buildMenus() {
    menu_.menuBar = new QMenuBar(this);
    auto item = [](QMenu* menu, const QString& caption, const QKeySequence& key = QKeySequence()) {
        QAction* a = menu->addAction(caption);
        a->setShortcut(key);
        return a;
    };

    menu_.fileMenu = menu_.menuBar->addMenu(QStringLiteral("ファイル"));
    menu_.newAction = item(menu_.fileMenu, QStringLiteral("新規作成"), QKeySequence(Qt::CTRL | Qt::Key_N));
    menu_.fileMenu->addSeparator();
    menu_.openAction = item(menu_.fileMenu, QStringLiteral("ファイルを開く"), QKeySequence(Qt::CTRL | Qt::Key_O));
    menu_.saveAction = item(menu_.fileMenu, QStringLiteral("上書き保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    menu_.saveAction->setEnabled(false);
    menu_.saveAsAction = item(menu_.fileMenu, QStringLiteral("名前を付けて保存"), QKeySequence(Qt::CTRL | Qt::Key_G));
    menu_.fileMenu->addSeparator();
    menu_.helperAction = item(menu_.fileMenu, QStringLiteral("開けないとき．．．"));
    menu_.fileMenu->addSeparator();
    menu_.saveAndExitAction =
        item(menu_.fileMenu, QStringLiteral("上書き保存して終了"), QKeySequence(Qt::CTRL | Qt::Key_E));
    menu_.saveAndExitAction->setEnabled(false);
    menu_.fileMenu->addSeparator();
    menu_.exitAction = item(menu_.fileMenu, QStringLiteral("終了"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    menu_.editMenu = menu_.menuBar->addMenu(QStringLiteral("編集"));
    menu_.selectAllAction = item(menu_.editMenu, QStringLiteral("全てを選択"), QKeySequence(Qt::CTRL | Qt::Key_A));
    menu_.searchAction = item(menu_.editMenu, QStringLiteral("検索、置換"), QKeySequence(Qt::CTRL | Qt::Key_F));
    menu_.editMenu->addSeparator();
    menu_.findNextAction = item(menu_.editMenu, QStringLiteral("次を検索"), QKeySequence(Qt::Key_F3));
    menu_.replaceAndFindNextAction =
        item(menu_.editMenu, QStringLiteral("置換して次を検索"), QKeySequence(Qt::CTRL | Qt::Key_F3));

    menu_.viewMenu = menu_.menuBar->addMenu(QStringLiteral("表示"));
    menu_.wordWrapAction = item(menu_.viewMenu, QStringLiteral("端で折り返す"));
    menu_.wordWrapAction->setCheckable(true);
    menu_.viewMenu->addSeparator();
    menu_.fontAction = item(menu_.viewMenu, QStringLiteral("フォントを変える"));
    menu_.viewMenu->addSeparator();
    menu_.soundAction = item(menu_.viewMenu, QStringLiteral("音を鳴らす"), QKeySequence(Qt::Key_F8));
    menu_.soundAction->setCheckable(true);
    menu_.soundAction->setChecked(true);  // as created; the stored switch sets it at start
    menu_.changeModeAction = item(menu_.viewMenu, QStringLiteral("モード変更"), QKeySequence(Qt::Key_F2));
    menu_.settingsAction = item(menu_.viewMenu, QStringLiteral("詳細設定"));
    menu_.rememberSizeAction = item(menu_.viewMenu, QStringLiteral("今のサイズを記憶"));
    menu_.viewMenu->addSeparator();
    menu_.readmeAction = item(menu_.viewMenu, QStringLiteral("ReadMEファイルを読む"), QKeySequence(Qt::Key_F1));
    menu_.aboutAction = item(menu_.viewMenu, QStringLiteral("バージョン情報"));
}

void MainWindow::wireMenus() {
    connect(menu_.exitAction, &QAction::triggered, this, &QWidget::close);
    connect(menu_.changeModeAction, &QAction::triggered, &effects_, &effects::EffectSettings::advanceMode);
    connect(menu_.selectAllAction, &QAction::triggered, this, &MainWindow::selectAll);
    connect(editor_, &editor::EditorPane::selectAllRequested, this, &MainWindow::selectAll);
    connect(menu_.wordWrapAction, &QAction::triggered, editor_, &editor::EditorPane::toggleWordWrap);
    // The check marks follow the values' owners (a menu click has toggled them already).
    connect(editor_, &editor::EditorPane::wordWrapChanged, menu_.wordWrapAction, &QAction::setChecked);
    connect(&effects_, &effects::EffectSettings::soundSwitchChanged, menu_.soundAction,
            [this](qint32 on) { menu_.soundAction->setChecked(on != 0); });
    connect(menu_.fontAction, &QAction::triggered, this, &MainWindow::chooseFont);
    connect(menu_.rememberSizeAction, &QAction::triggered, this, &MainWindow::rememberWindowSize);
    connect(menu_.soundAction, &QAction::triggered, this, &MainWindow::toggleSound);
    connect(menu_.readmeAction, &QAction::triggered, this, &MainWindow::showReadme);
    connect(menu_.settingsAction, &QAction::triggered, this, &MainWindow::showSettings);
    connect(menu_.aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildSearch() {
    search_ =
        std::make_unique<search::SearchCommands>(search::SearchContext{*editor_, services_.dialogs, twips_, this});
    search::SearchCommands* commands = search_.get();
    connect(menu_.searchAction, &QAction::triggered, commands, &search::SearchCommands::openDialog);
    connect(menu_.findNextAction, &QAction::triggered, commands, &search::SearchCommands::findNext);
    connect(menu_.replaceAndFindNextAction, &QAction::triggered, commands, &search::SearchCommands::replaceAndFindNext);
}

const search::SearchState& MainWindow::lastSearch() const { return search_->state(); }

void MainWindow::showSettings() {
    auto* dialog = new dialogs::SettingsDialog(services_.dialogs, services_.sound, services_.screen, twips_,
                                               settingsFile_, effects_, this);
    settingsDialog_ = dialog;
    dialog->exec();  // the dialog deletes itself when it closes
}

void MainWindow::showAbout() {
    // It takes this window's icon and centres itself; modal, it is gone when showVersion returns.
    auto* box = new dialogs::AboutBox(services_.dialogs, services_.screen, services_.launcher, twips_, this);
    box->showVersion(QStringLiteral("Tamayura"));
}

void MainWindow::preloadSounds() {
    // Decode the tables' sounds now, so that no keystroke waits for the disk.
    const effects::EffectTables& tables = effects_.tables();
    services_.sound.preloadSounds(QStringList(std::begin(tables.soundFiles), std::end(tables.soundFiles)));
}

// --- what the window shows of the document ----------------------------------

void MainWindow::showDocumentState() {
    const bool modified = document_.isModified();
    // A file named at start that was not loaded leaves the program's name alone.
    if (!modified && document_.title().isEmpty())
        setWindowTitle(kProgramName);
    else
        setWindowTitle((modified ? QStringLiteral("*") : QString()) + document_.title() + kCaptionSuffix);
    // Only a document with a file of its own can be saved over it.
    const bool saveable = modified && document_.path().has_value();
    menu_.saveAction->setEnabled(saveable);
    menu_.saveAndExitAction->setEnabled(saveable);
}

void MainWindow::showDocumentIdentity() {
    statusStrip_->setText(document_.path() ? platform::displayPath(*document_.path()) : document_.title());
    showDocumentState();
}

// --- geometry ----------------------------------------------------------------

static int menuBarHeight(const QMenuBar* bar, int width) {
    const int h = bar->heightForWidth(width);
    return h > 0 ? h : bar->sizeHint().height();
}

QSize MainWindow::clientSizeTwips() const {
    const int h = height() - menuBarHeight(menu_.menuBar, width());
    return QSize(twips_.fromPixelsX(width()), twips_.fromPixelsY(qMax(h, 0)));
}

void MainWindow::setClientSizeTwips(const QSize& size) {
    const int w = twips_.toPixelsX(size.width());
    resize(w, twips_.toPixelsY(size.height()) + menuBarHeight(menu_.menuBar, w));
    // A hidden window gets its resize event only when shown; lay it out now.
    if (!isVisible()) layOutControls();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutControls();
}

void MainWindow::layOutControls() {
    if (isMinimized()) return;

    const platform::Twips& t = twips_;
    placement_.keepMinimumHeight();

    const int bar = menuBarHeight(menu_.menuBar, width());
    menu_.menuBar->setGeometry(0, 0, width(), bar);
    client_->setGeometry(0, bar, width(), qMax(height() - bar, 0));

    const QSize client = clientSizeTwips();
    const int stripHeight = statusStrip_->heightTwips();
    const int viewHeight = qMax(client.height() - stripHeight, 0);
    editor_->place(t.toPixels(QRect(0, 0, client.width(), viewHeight)));

    const int stripTop = viewHeight;
    t.place(statusStrip_, 0, stripTop, client.width(), stripHeight);
    statusStrip_->fitFont();

    const QRect figure = t.geometryOf(figure_);
    t.place(figure_, client.width() - figure.width() - t.fromPixelsX(4), stripTop + t.fromPixelsY(4), figure.width(),
            figure.height());

    cardPanel_->layOut(stripTop, client.width());
}

// Closing lives with start-up, in startup.cpp.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    writeClosingSettings();
    if (!endingUnasked_) recovery_->closedCleanly();
    event->accept();
}

}  // namespace app

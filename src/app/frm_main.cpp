/*
 * Builds the main window and keeps its layout: two edit views, a status strip, a figure picture
 * and a title card under a menu bar, placed in twips. The constructor makes the menus first, then
 * the controls and timers, then the mode, effect, document and search objects that are handed
 * them, so its order of calls matters. Menu actions run a command object directly or through a
 * short slot. An edit reaches txtMain_Change, which marks the document modified, while a typed
 * character also goes to the effects. A resize ends in ResizeLayout, and a close has to pass
 * Form_QueryUnload.
 */
#include "app/frm_main.h"

#include "dialogs/frm_settei.h"
#include "dialogs/frm_version.h"
#include "documents/document_commands.h"
#include "documents/document_window.h"
#include "effects/key_preview.h"
#include "effects/modes.h"
#include "effects/pose_animation.h"
#include "effects/title_card.h"
#include "search/search_commands.h"
#include "platform/filtered_accessible.h"
#include "platform/fonts.h"
#include "platform/frame_extents.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTextLayout>

#include <limits>

namespace {

// The two leading spaces part the title from the product: "memo.txt" becomes "memo.txt  Tamayura".
const QString kProduct = QStringLiteral("  Tamayura");

// The client area at creation and where it stands on the screen, in twips.
constexpr int kCreatedLeft = 1665, kCreatedTop = 1950;
constexpr int kCreatedClientWidth = 5520, kCreatedClientHeight = 4560;
// In twips, with the frame and the menu bar counted in: at 15 twips to a pixel, about 107 pixels.
constexpr int kMinimumOuterHeight = 1600;
// In pixels, unlike the twips above, because it goes straight to the card frame's line width.
constexpr int kCardBorderPixels = 2;

// --- what a screen reader finds ------------------------------------------------
// The window is a plain QWidget, which Qt presents as an anonymous pane: a reader
// needs a frame, named by the caption. In the client area the pose pictures only
// hold the figure's frames, and the title card repeats every typed key in large
// letters: read out, it would chatter on each keystroke. So the reader finds the
// figure only while it shows, and never the holders or the card.
enum class ReaderPresence { WhileShown, Never };
// A dynamic property, so any widget can carry the mark. One without it, such as an edit view or
// the strip, is found as usual.
const char kReaderPresence[] = "tamayuraReaderPresence";
// readerInterface knows the client area by this object name alone, so buildControls has to set it.
const QString kClientAreaName = QStringLiteral("clientArea");

void setReaderPresence(QWidget* w, ReaderPresence presence) { w->setProperty(kReaderPresence, int(presence)); }

// The isValid test matters: an unset property converts to 0, which is also the value of
// WhileShown.
bool hasPresence(const QWidget* w, ReaderPresence presence) {
    const QVariant p = w->property(kReaderPresence);
    return p.isValid() && p.toInt() == int(presence);
}

// isHidden looks at the widget's own hide and show, not at its parents', so the figure still
// counts as shown while the whole window is not yet on the screen.
bool readerFinds(const QWidget* w) {
    if (!w->property(kReaderPresence).isValid()) return true;
    return hasPresence(w, ReaderPresence::WhileShown) && !w->isHidden();
}

// Returning nullptr passes the object on to Qt's own interfaces. The figure ends there too: its
// mark is WhileShown, so it matches none of the tests and stays an ordinary label.
QAccessibleInterface* readerInterface(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (className == QLatin1String("frmMain")) return new QAccessibleWidget(w, QAccessible::Window);
    // The client area with only the children a reader finds.
    if (w->objectName() == kClientAreaName) return new platform::FilteredAccessible(w, QAccessible::Client, readerFinds);
    // No name and no live role, should a change of the card reach the reader anyway.
    if (hasPresence(w, ReaderPresence::Never)) return new QAccessibleWidget(w, QAccessible::Pane);
    return nullptr;
}

// Each picture is 480 twips square, 32 pixels at 15 twips to a pixel. All start with the Never
// mark, and buildControls changes it for the figure.
QLabel* makePicture(QWidget* parent, const platform::Twips& t, const QString& resource, int left, int top,
                    bool visible) {
    auto* label = new QLabel(parent);
    setReaderPresence(label, ReaderPresence::Never);  // a frame holder; the figure is found while it shows
    label->setPixmap(QPixmap(resource));
    t.place(label, left, top, 480, 480);
    label->setVisible(visible);
    return label;
}

// The place is in twips from the parent's corner. Without the opaque fill only the letters are
// drawn, and what lies below shows through.
QLabel* makeCardLabel(QWidget* parent, const platform::Twips& t, QRect place, double pointSize,
                      bool opaque) {
    auto* label = new QLabel(parent);
    setReaderPresence(label, ReaderPresence::Never);
    label->setTextFormat(Qt::PlainText);  // typed text, never markup
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(platform::makeFont(QStringLiteral("ＭＳ Ｐ明朝"), pointSize, true));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Window, Qt::black);
    label->setPalette(p);
    label->setAutoFillBackground(opaque);
    t.place(label, place.x(), place.y(), place.width(), place.height());
    label->hide();
    return label;
}

}  // namespace

// The pictures are compiled into the core library; a static library must ask for them.
static void loadPictures() { Q_INIT_RESOURCE(assets); }

frmMain::frmMain(platform::Services& services, QWidget* parent)
    : QWidget(parent),
      CommonDialog1(services, this),
      services_(services),
      twips_{services.twipsPerPixelX(), services.twipsPerPixelY()} {
    platform::registerFontSubstitutions();
    // Has to come before the first ":/pictures" path is read, for the icon just below and for the
    // controls later.
    loadPictures();
    setWindowTitle(QStringLiteral("Tamayura"));

    // The window takes the desktop's button-face colours; the Guilty and Normal
    // strips take them over.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    p.setColor(QPalette::WindowText, p.color(QPalette::ButtonText));
    // buildEffects reads both colours back from this palette for the mode changer, so they must be
    // set before it runs.
    setPalette(p);

    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/pictures/icon16.xpm")));
    icon.addPixmap(QPixmap(QStringLiteral(":/pictures/icon32.xpm")));
    setWindowIcon(icon);

    // The menu bar comes first because its height enters every layout, and client_ comes next as
    // the parent of the controls. wireMenus may connect slots whose command objects do not exist
    // yet, since no action can trigger before the constructor is done.
    buildMenus();
    client_ = new QWidget(this);
    buildControls();
    wireMenus();

    buildEffects();
    buildDocuments();
    buildSearch();

    // Comes after the controls are built: the window is still hidden, so this lays out at once and
    // touches the strip, the views, the figure and the card.
    setClientSizeTwips(QSize(kCreatedClientWidth, kCreatedClientHeight));
    // setGeometry places the area inside the frame, so the created position is that of the client
    // side, not of the outer corner. The size just set is kept.
    setGeometry(QRect(QPoint(twips_.toPixelsX(kCreatedLeft), twips_.toPixelsY(kCreatedTop)), size()));
}

// The caption, the status strip, the save items and the pointer, as the document commands change them.
class frmMain::DocumentWindowOfMain : public documents::DocumentWindow {
public:
    explicit DocumentWindowOfMain(frmMain& w) : w_(w) {}
    void setCleanCaption(const QString& title) override { w_.setCleanCaption(title); }
    void setStatusText(const QString& text) override { w_.lblStates->setText(text); }
    void setSaveItemsEnabled(bool enabled) override {
        w_.mnuFUwagaki->setEnabled(enabled);
        w_.mnuFSaveEnd->setEnabled(enabled);
    }
    void setBusy(bool busy) override {
        // Qt stacks override cursors, so each call with true needs its own call with false, or the
        // wait cursor stays.
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }
    // Goes through closeEvent, so the window can still stay open if Form_QueryUnload refuses.
    void closeWindow() override { w_.close(); }
    QWidget* owner() override { return &w_; }

private:
    frmMain& w_;
};

// Defined here because unique_ptr needs the complete type to delete its object, and
// DocumentWindowOfMain is complete only in this file.
frmMain::~frmMain() = default;

void frmMain::buildDocuments() {
    // Made before the commands, which are handed a reference to it.
    documentWindow_ = std::make_unique<DocumentWindowOfMain>(*this);
    documents_ = std::make_unique<documents::DocumentCommands>(
        services_, documents::DocumentCommands::Document{state.modified, state.docTitle, state.textIndex}, txtMain,
        CommonDialog1, *documentWindow_);
    connect(mnuFNew, &QAction::triggered, this, [this] { documents_->newDocument(); });
    connect(mnuFUwagaki, &QAction::triggered, this, [this] { documents_->overwriteSave(); });
    connect(mnuFHozon, &QAction::triggered, this, [this] { documents_->saveAs(); });
    connect(mnuFSaveEnd, &QAction::triggered, this, [this] { documents_->saveAndExit(); });
    connect(mnuFNextAps, &QAction::triggered, this, [this] { documents_->chooseHelper(); });
}

// Needs the controls and timers of buildControls. The timer handlers capture the window and look
// up pose_ or card_ on each tick, so those objects must exist whenever a timer runs.
void frmMain::buildEffects() {
    effects::ModeChanger::Strip strip{lblStates, imgMain, picCard, Timer3.get(),
                                      palette().color(QPalette::WindowText), palette().color(QPalette::Window)};
    // The last callback lets a mode change lay the window out again; ResizeLayout keeps the strip
    // and card heights it finds and fits the rest around them.
    modeChanger_ = std::make_unique<effects::ModeChanger>(
        state.mode, state.useDefaults, cardOn,
        effects::EffectTables{state.soundFiles, state.soundFlags, state.shootFlags}, strip, twips_,
        [this] { return services_.programDirectory(); }, [this] { ResizeLayout(); });

    pose_ = std::make_unique<effects::PoseAnimation>(
        effects::PoseAnimation::Pictures{imgMain, imgChr[0], imgChr[2], imgChr[3],
                                         {imgChr1[0], imgChr1[1], imgChr1[2]}, imgChr1[10]},
        *Timer1, animState, lastPose, state.shootFlags, services_);
    Timer1->setHandler([this] { pose_->Timer1_Timer(); });

    const effects::CardControls controls{picCard, lblCard, {lblDBAll[0], lblDBAll[1]}, lblTest,
                                         Timer2.get(), Timer3.get()};
    const effects::CardState card{pendingText, cardTicks, cardText, cardOn};
    const effects::SoundTables sounds{state.soundSwitch, state.soundFlags, state.soundFiles};
    // Asked at each call rather than stored, because the current view can change between the two.
    auto inputMode = [this] { return currentView()->inputMode(); };
    auto shoot = [this](qint32 keyClass) { pose_->ShootCharacter(keyClass); };
    // The title card and the key preview get the same context, so both work on one set of
    // controls, card state and sounds, and reach the pose through the same shoot callback.
    const effects::CardContext context{controls, card, sounds, services_, inputMode, shoot};
    card_ = std::make_unique<effects::TitleCard>(context);
    Timer2->setHandler([this] { card_->Timer2_Timer(); });
    Timer3->setHandler([this] { card_->Timer3_Timer(); });

    keyPreview_ = std::make_unique<effects::KeyPreview>(context, *card_);
    for (platform::EditView* view : txtMain)
        view->setCharacterPreview([this](const QString& ch) { keyPreview_->onCharacter(ch); });
}

// The order of creation is also the order of stacking: Qt puts a later child above its earlier
// siblings. So the pose pictures lie over the views, and the card over the strip and the figure.
void frmMain::buildControls() {
    QAccessible::installFactory(readerInterface);  // once: a factory installed again is ignored
    const platform::Twips& t = twips_;
    client_->setObjectName(kClientAreaName);
    const QFont viewFont = platform::makeFont(QStringLiteral("ＭＳ ゴシック"), 9);
    for (int i = 0; i < 2; ++i) {
        txtMain[i] = new platform::EditView(client_);
        txtMain[i]->setFont(viewFont);
        txtMain[i]->setAccessibleName(QStringLiteral("本文"));
        connect(txtMain[i], &platform::EditView::Change, this, &frmMain::txtMain_Change);
    }
    // The first view keeps long lines and scrolls sideways; the second wraps at its own width and
    // so needs no horizontal bar. ResizeLayout gives both the same place.
    txtMain[0]->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMain[1]->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtMain[1]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t.place(txtMain[0], 0, 0, 3015, 1995);
    t.place(txtMain[1], 0, 0, 3015, 1755);
    setTabOrder(txtMain[0], txtMain[1]);

    lblStates = new QLabel(client_);
    lblStates->setTextFormat(Qt::PlainText);  // a path is shown as it is named
    lblStates->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblStates->setLineWidth(1);
    lblStates->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStates->setAutoFillBackground(true);
    QPalette sp = lblStates->palette();
    sp.setColor(QPalette::WindowText, Qt::white);
    sp.setColor(QPalette::Window, Qt::black);
    lblStates->setPalette(sp);
    // Only the height lasts: ResizeLayout reads it back and works out the left, top and width
    // anew.
    t.place(lblStates, 0, 3960, 5535, effects::kTallStrip);

    imgMain = makePicture(client_, t, QStringLiteral(":/pictures/rest.xpm"), 4980, 4020, true);
    // ResizeLayout does not move these hidden pictures. Only entries 0, 2 and 3 of imgChr and 0,
    // 1, 2 and 10 of imgChr1 are filled, the same ones buildEffects hands to the pose animation.
    imgChr[0] = makePicture(client_, t, QStringLiteral(":/pictures/rest.xpm"), 3180, 1440, false);
    imgChr[2] = makePicture(client_, t, QStringLiteral(":/pictures/fall1.xpm"), 4140, 1440, false);
    imgChr[3] = makePicture(client_, t, QStringLiteral(":/pictures/fall2.xpm"), 4620, 1440, false);
    imgChr1[0] = makePicture(client_, t, QStringLiteral(":/pictures/hit0.xpm"), 3660, 2460, false);
    imgChr1[1] = makePicture(client_, t, QStringLiteral(":/pictures/hit1.xpm"), 3720, 1980, false);
    imgChr1[2] = makePicture(client_, t, QStringLiteral(":/pictures/hit2.xpm"), 3720, 1440, false);
    imgChr1[10] = makePicture(client_, t, QStringLiteral(":/pictures/hit_falling.xpm"), 3720, 2940, false);
    // Replaces the Never mark from makePicture, so the reader finds this one picture, under the
    // name set next.
    setReaderPresence(imgMain, ReaderPresence::WhileShown);
    imgMain->setAccessibleName(QStringLiteral("キャラクター"));

    // The card panel lies above the strip and the picture; its captions sit inside its border.
    picCard = new QFrame(client_);
    setReaderPresence(picCard, ReaderPresence::Never);
    picCard->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picCard->setLineWidth(kCardBorderPixels);
    picCard->setAutoFillBackground(true);
    QPalette cp = picCard->palette();
    cp.setColor(QPalette::Window, Qt::black);
    cp.setColor(QPalette::WindowText, Qt::white);
    picCard->setPalette(cp);
    picCard->setFont(platform::makeFont(QStringLiteral("ＭＳ ゴシック"), 36, true));
    t.place(picCard, 0, 3960, 5535, effects::kTallStrip);
    picCard->hide();
    // The captions' places count from the inside of the panel's border.
    cardInner_ = new QWidget(picCard);
    // The border takes 2 pixels on each side. At 15 twips to a pixel the panel's 5535 twips are
    // 369 pixels, which leaves 365, or 5475 twips: the width of lblCard below.
    cardInner_->setGeometry(picCard->contentsRect());
    lblCard = makeCardLabel(cardInner_, t, {0, 0, 5475, 555}, 27.75, true);
    lblDBAll[0] = makeCardLabel(cardInner_, t, {0, 0, 4875, 315}, 14.25, true);
    // Starts at 240 while the first caption reaches down to 315, so the two overlap. It is not
    // opaque, or it would paint over the lower edge of the first.
    lblDBAll[1] = makeCardLabel(cardInner_, t, {300, 240, 5175, 315}, 14.25, false);

    lblTest = makeCardLabel(client_, t, {1935, 3240, 1725, 555}, 27.75, true);

    // Only Timer1 is enabled here. Timer2 and Timer3 just get their intervals and are handed on in
    // buildEffects, where all three get their handlers.
    Timer1 = services_.createTimer();
    Timer1->setInterval(100);
    Timer1->setEnabled(true);
    Timer2 = services_.createTimer();
    Timer2->setInterval(100);
    Timer3 = services_.createTimer();
    Timer3->setInterval(300);
}

void frmMain::buildMenus() {
    menuBar = new QMenuBar(this);
    auto item = [](QMenu* menu, const QString& caption, const QKeySequence& key = QKeySequence()) {
        QAction* a = menu->addAction(caption);
        a->setShortcut(key);
        return a;
    };

    mnuFile = menuBar->addMenu(QStringLiteral("ファイル"));
    mnuFNew = item(mnuFile, QStringLiteral("新規作成"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFile->addSeparator();
    mnuFOpen0 = item(mnuFile, QStringLiteral("ファイルを開く"), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFUwagaki = item(mnuFile, QStringLiteral("上書き保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Stays off until there is a named file to overwrite: txtMain_Change or the document commands
    // turn it on, together with the save-and-exit item.
    mnuFUwagaki->setEnabled(false);
    mnuFHozon = item(mnuFile, QStringLiteral("名前を付けて保存"), QKeySequence(Qt::CTRL | Qt::Key_G));
    mnuFile->addSeparator();
    mnuFNextAps = item(mnuFile, QStringLiteral("開けないとき．．．"));
    mnuFile->addSeparator();
    mnuFSaveEnd = item(mnuFile, QStringLiteral("上書き保存して終了"), QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuFSaveEnd->setEnabled(false);
    mnuFile->addSeparator();
    mnuFDnd = item(mnuFile, QStringLiteral("終了"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuHensyuu = menuBar->addMenu(QStringLiteral("編集"));
    mnuHSelectAll = item(mnuHensyuu, QStringLiteral("全てを選択"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuHKensaku = item(mnuHensyuu, QStringLiteral("検索、置換"), QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuHensyuu->addSeparator();
    mnuHTugiKensaku = item(mnuHensyuu, QStringLiteral("次を検索"), QKeySequence(Qt::Key_F3));
    mnuHTikanTugi = item(mnuHensyuu, QStringLiteral("置換して次を検索"), QKeySequence(Qt::CTRL | Qt::Key_F3));

    mnuHyouji = menuBar->addMenu(QStringLiteral("表示"));
    mnuHOrikaesu = item(mnuHyouji, QStringLiteral("端で折り返す"));
    mnuHOrikaesu->setCheckable(true);
    mnuHyouji->addSeparator();
    mnuHFont = item(mnuHyouji, QStringLiteral("フォントを変える"));
    mnuHyouji->addSeparator();
    mnuHNarasu = item(mnuHyouji, QStringLiteral("音を鳴らす"), QKeySequence(Qt::Key_F8));
    mnuHNarasu->setCheckable(true);
    // setChecked does not emit triggered, the signal wireMenus connects, so setting the tick from
    // code does not run mnuHNarasu_Click.
    mnuHNarasu->setChecked(true);
    mnuHChangeMode = item(mnuHyouji, QStringLiteral("モード変更"), QKeySequence(Qt::Key_F2));
    mnuHSettei = item(mnuHyouji, QStringLiteral("詳細設定"));
    mnuFSetSize = item(mnuHyouji, QStringLiteral("今のサイズを記憶"));
    mnuHyouji->addSeparator();
    mnuHHelp = item(mnuHyouji, QStringLiteral("ReadMEファイルを読む"), QKeySequence(Qt::Key_F1));
    mnuHVersion = item(mnuHyouji, QStringLiteral("バージョン情報"));
}

// The remaining document items and the search dialog are connected in buildDocuments and
// buildSearch, beside the objects they call.
void frmMain::wireMenus() {
    // The lambda fixes the index at 0. Connected directly, the slot would get triggered's checked
    // flag as its index.
    connect(mnuFOpen0, &QAction::triggered, this, [this] { mnuFOpen_Click(0); });
    connect(mnuFDnd, &QAction::triggered, this, &frmMain::mnuFDnd_Click);
    connect(mnuHTugiKensaku, &QAction::triggered, this, &frmMain::mnuHTugiKensaku_Click);
    connect(mnuHTikanTugi, &QAction::triggered, this, &frmMain::mnuHTikanTugi_Click);
    connect(mnuHChangeMode, &QAction::triggered, this, &frmMain::mnuHChangeMode_Click);
    connect(mnuHSelectAll, &QAction::triggered, this, &frmMain::SelectAllText);
    connect(mnuHOrikaesu, &QAction::triggered, this, &frmMain::mnuHOrikaesu_Click);
    connect(mnuHFont, &QAction::triggered, this, &frmMain::mnuHFont_Click);
    connect(mnuFSetSize, &QAction::triggered, this, &frmMain::mnuFSetSize_Click);
    connect(mnuHNarasu, &QAction::triggered, this, &frmMain::mnuHNarasu_Click);
    connect(mnuHHelp, &QAction::triggered, this, &frmMain::mnuHHelp_Click);
    connect(mnuHSettei, &QAction::triggered, this, &frmMain::mnuHSettei_Click);
    connect(mnuHVersion, &QAction::triggered, this, &frmMain::mnuHVersion_Click);
}

// The mode changer holds the sound tables, so the preload comes after it and decodes the names
// they then contain.
void frmMain::mnuHChangeMode_Click() {
    modeChanger_->ApplyMode();
    preloadSounds();
}

void frmMain::buildSearch() {
    // The two commands lead back to the menu slots, so a search asked for there takes the same
    // path as one from the menu.
    search_ = std::make_unique<search::SearchCommands>(
        search::SearchContext{state.findText, state.replaceText, state.ignoreCase,
                              [this] { return currentView(); }, services_, this},
        search::MainWindowCommands{[this] { mnuHTugiKensaku_Click(); }, [this] { mnuHTikanTugi_Click(); }});
    connect(mnuHKensaku, &QAction::triggered, this, [this] { search_->openDialog(); });
}

void frmMain::mnuHTugiKensaku_Click() { search_->findNext(); }
void frmMain::mnuHTikanTugi_Click() { search_->replaceAndFindNext(); }

void frmMain::mnuFOpen_Click(qint16 index) { documents_->open(index); }

void frmMain::mnuFDnd_Click() { close(); }

void frmMain::mnuHSettei_Click() {
    // The member frmSettei hides the class of that name, hence the "::". The dialog is gone once
    // exec returns, so the pointer must not be used after it.
    auto* dialog = new ::frmSettei(
        services_, this, state.soundFiles, state.soundFlags, state.shootFlags, state.mode, state.useDefaults,
        [this](qint16 m) {
            // Loads the defaults of the mode the dialog passes in, which need not be state.mode,
            // and leaves state.mode itself alone.
            effects::LoadModeDefaults(m, services_.programDirectory(),
                                      {state.soundFiles, state.soundFlags, state.shootFlags});
            preloadSounds();
        },
        [this] { mnuHChangeMode_Click(); });
    frmSettei = dialog;
    dialog->exec();  // the dialog deletes itself when it closes
}

void frmMain::mnuHVersion_Click() {
    auto* box = new frmVersion(services_, this);  // takes this window's icon, centres itself
    box->SHOWVERSION(QStringLiteral("Tamayura"));  // modal; the box is gone when this returns
}

void frmMain::preloadSounds() {
    // Decode the tables' sounds now, so that no keystroke waits for the disk.
    services_.preloadSounds(QStringList(std::begin(state.soundFiles), std::end(state.soundFiles)));
}

// --- captions and the change rule ------------------------------------------

void frmMain::setCleanCaption(const QString& title) { setWindowTitle(title + kProduct); }

// For "memo.txt" this gives "*memo.txt  Tamayura"; the clean caption is the same without the star.
void frmMain::setModifiedCaption() { setWindowTitle(QLatin1Char('*') + state.docTitle + kProduct); }

void frmMain::txtMain_Change() {
    // Only the first edit after a clean state does any work; later ones stop here until
    // state.modified is 0 again. Changes made while viewSwitching_ is set do not count as edits.
    if (state.modified != 0 || viewSwitching_) return;
    state.modified = 1;
    // An untitled document has no file to overwrite, so its two save items stay as they are.
    if (!state.docTitle.isEmpty() && state.docTitle != UNTITLED) {
        mnuFUwagaki->setEnabled(true);
        mnuFSaveEnd->setEnabled(true);
    }
    setModifiedCaption();
}

// --- geometry ----------------------------------------------------------------

// The strip's line in the toolkit's font, or in a smaller size of the same face where
// the strip (Normal mode's is 16 pixels high) has no room for it. Measured on a line
// that needs the Japanese face too, whose ascent and descent are larger.
static void fitStripFont(QLabel* strip) {
    static const QString sample = QStringLiteral("名称未定 /gjpqy");
    // Lays the sample out for real, because the line then takes in the height of any fallback face
    // the Japanese letters need.
    auto lineHeight = [](const QFont& font) {
        QTextLayout layout(sample, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that the sample can never wrap.
        line.setLineWidth(std::numeric_limits<int>::max());
        layout.endLayout();
        return line.height();
    };
    // Starts from the toolkit's font, not from the strip's current one, so a strip that has grown
    // tall again gets its full size back.
    QFont font = QApplication::font(strip);
    const int room = strip->height() - 2 * strip->frameWidth();
    // A framed label indents a line at its top as far as at its left: half an "x".
    const int indent = QFontMetrics(font).horizontalAdvance(QLatin1Char('x')) / 2;
    Qt::Alignment vertical = Qt::AlignTop;
    // A strip of 16 pixels with a 1-pixel frame has room for 14. A line of 12 with an indent of 3
    // makes 15, so it is centred but keeps its font; a line of 15 is also shrunk.
    if (lineHeight(font) + indent > room) {
        // A low strip: the line is centred, which indents it at the left only.
        vertical = Qt::AlignVCenter;
        // QFontInfo gives the real pixel size, where a font set in points would report -1. The
        // loop stops at 6 pixels even if the line is still too high.
        for (int px = QFontInfo(font).pixelSize(); lineHeight(font) > room && px > 6;) font.setPixelSize(--px);
    }
    strip->setFont(font);
    strip->setAlignment(Qt::AlignLeft | vertical);
}

static int menuBarHeight(const QMenuBar* bar, int width) {
    // The bar may break into more rows in a narrow window, so its height depends on the width. The
    // size hint serves when there is no such height.
    const int h = bar->heightForWidth(width);
    return h > 0 ? h : bar->sizeHint().height();
}

QMargins frmMain::frameMargins() const { return platform::frameOf(this, frame_); }

void frmMain::refreshFrame() {
    // When the services have no answer, the last known frame stays in use.
    if (const std::optional<QMargins> frame = services_.frameExtents(this)) frame_ = *frame;
}

QRect frmMain::outerGeometry() const { return geometry().marginsAdded(frameMargins()); }

void frmMain::moveOuterTo(const QPoint& topLeft) { platform::moveFrameTo(this, topLeft, frame_); }

// QWidget::resize takes the size without the frame, so the margins come off first: 400 pixels
// across with 4 on each side becomes 392.
void frmMain::resizeOuter(const QSize& outer) { resize(outer.shrunkBy(frameMargins())); }

QRect frmMain::outerGeometryTwips() const { return twips_.fromPixels(outerGeometry()); }

QSize frmMain::clientSizeTwips() const {
    // The menu bar lies inside the widget but is not part of the client area. A window lower than
    // its bar counts as height 0.
    const int h = height() - menuBarHeight(menuBar, width());
    return QSize(twips_.fromPixelsX(width()), twips_.fromPixelsY(qMax(h, 0)));
}

void frmMain::setClientSizeTwips(const QSize& size) {
    const int w = twips_.toPixelsX(size.width());
    // The bar is measured at the new width, since that decides its rows. At 15 twips to a pixel,
    // 5520 by 4560 is 368 by 304, and a 22-pixel bar makes the widget 326 high.
    resize(w, twips_.toPixelsY(size.height()) + menuBarHeight(menuBar, w));
    // A hidden window gets its resize event only when shown; lay it out now.
    if (!isVisible()) ResizeLayout();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeLayout();
}

void frmMain::ResizeLayout() {
    if (isMinimized()) return;

    const platform::Twips& t = twips_;
    // This resize can re-enter ResizeLayout through resizeEvent. The outer run then carries on
    // correctly because it reads every size after this point.
    if (outerGeometryTwips().height() < kMinimumOuterHeight)
        resizeOuter(QSize(outerGeometry().width(), t.toPixelsY(kMinimumOuterHeight)));

    const int bar = menuBarHeight(menuBar, width());
    menuBar->setGeometry(0, 0, width(), bar);
    client_->setGeometry(0, bar, width(), qMax(height() - bar, 0));

    const QSize client = clientSizeTwips();
    // The strip's own height decides the split: of 4560 twips, a strip of 600 leaves 3960 for the
    // views.
    const int stripHeight = t.geometryOf(lblStates).height();
    const int viewHeight = qMax(client.height() - stripHeight, 0);
    for (platform::EditView* view : txtMain) t.place(view, 0, 0, client.width(), viewHeight);

    const int stripTop = viewHeight;
    t.place(lblStates, 0, stripTop, client.width(), stripHeight);
    // Measures the strip's height, so it has to follow the placing.
    fitStripFont(lblStates);

    const QRect img = t.geometryOf(imgMain);
    // Keeps the figure 4 pixels from the right edge and 4 below the strip's top. At 15 twips to a
    // pixel and a width of 5520, the left is 5520 - 480 - 60 = 4980.
    t.place(imgMain, client.width() - img.width() - t.fromPixelsX(4), stripTop + t.fromPixelsY(4),
            img.width(), img.height());

    const QRect card = t.geometryOf(picCard);
    t.place(picCard, 0, stripTop, client.width(), card.height());

    // Depends on the panel's new width, so it follows the placing of picCard and comes before the
    // captions are fitted to it.
    cardInner_->setGeometry(picCard->contentsRect());
    const int inner = t.geometryOf(cardInner_).width();
    auto placeInner = [&](QLabel* label, int left, int width) {
        const QRect g = t.geometryOf(label);
        t.place(label, left, g.y(), width, g.height());
    };
    placeInner(lblCard, 0, inner);
    // Each of the two captions is 600 twips narrower than the panel, one held to the left edge and
    // one to the right. With 5475 inside, both are 4875 wide and start at 0 and 600. In a very
    // narrow window the width stops at 0.
    const int half = qMax(inner - 600, 0);
    placeInner(lblDBAll[0], 0, half);
    placeInner(lblDBAll[1], inner - half, half);
}

// Close and unload live with start-up in startup.cpp.
void frmMain::closeEvent(QCloseEvent* event) {
    // Form_Unload runs only once the close is agreed; a refusal leaves the window open and nothing
    // unloaded.
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

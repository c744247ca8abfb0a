#pragma once
// The editor window: two edit views (one shown), the status strip with the
// character picture, the title-card panel over the strip, three timers, the
// common dialog and the menu bar. It owns the shared state and builds the
// subsystem objects; its own logic is the captions, the change rule, the resize
// layout, start-up and shutdown.

#include "app/editor_state.h"
#include "platform/common_dialog.h"
#include "platform/edit_view.h"
#include "platform/services.h"
#include "platform/twips.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;

namespace documents {
class DocumentCommands;
}
namespace search {
class SearchCommands;
}
namespace effects {
class KeyPreview;
class ModeChanger;
class PoseAnimation;
class TitleCard;
}

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(platform::Services& services, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up: reads the settings, places the window, applies the mode and the
    // command line. Runs once, before the window is first shown.
    void Form_Load();

    // Public operations that other windows call.
    void mnuHChangeMode_Click();
    void mnuHTugiKensaku_Click();
    void mnuHTikanTugi_Click();

    // The open command; index 0 from the menu, 5 from the command line.
    void mnuFOpen_Click(qint16 index);

    // View and edit commands (view_commands.cpp).
    void SelectAllText();
    void mnuHOrikaesu_Click();
    void mnuHFont_Click();
    void mnuFSetSize_Click();
    void mnuHNarasu_Click();
    void mnuHHelp_Click();

    // The settings dialog and the About box, modal.
    void mnuHSettei_Click();
    void mnuHVersion_Click();

    platform::EditView* currentView() const { return txtMain[state.textIndex]; }

    // Window geometry: the outer frame (in pixels and in twips), and the client area
    // under the menu bar.
    QRect outerGeometry() const;
    QRect outerGeometryTwips() const;
    // Puts the outer frame's top left corner there, in pixels; sets the outer size.
    void moveOuterTo(const QPoint& topLeft);
    void resizeOuter(const QSize& size);
    QSize clientSizeTwips() const;
    void setClientSizeTwips(const QSize& size);

    // The captions: "docTitle  Tamayura", and with "*" in front while modified.
    void setCleanCaption(const QString& title);
    void setModifiedCaption();

    // The resize layout; also run by the mode change after restyling the strip.
    void ResizeLayout();

    EditorState state;

    // Effect state of the window, living for the whole run.
    qint16 cardOn = 0;
    QString pendingText;
    qint32 cardTicks = 0;
    QString cardText;
    qint16 animState = 0;
    qint16 lastPose = 0;

    // Controls.
    platform::EditView* txtMain[2] = {};
    QLabel* lblStates = nullptr;
    QLabel* imgMain = nullptr;
    QLabel* imgChr[4] = {};    // 0 rest, 2 and 3 the fall frames
    QLabel* imgChr1[11] = {};  // 0, 1, 2 the hit poses, 10 hit while falling
    QFrame* picCard = nullptr;
    QLabel* lblCard = nullptr;
    QLabel* lblDBAll[2] = {};
    QLabel* lblTest = nullptr;
    std::unique_ptr<platform::Timer> Timer1, Timer2, Timer3;
    platform::CommonDialog CommonDialog1;

    // Menus.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuFNew = nullptr;
    QAction* mnuFOpen0 = nullptr;
    QAction* mnuFUwagaki = nullptr;
    QAction* mnuFHozon = nullptr;
    QAction* mnuFNextAps = nullptr;
    QAction* mnuFSaveEnd = nullptr;
    QAction* mnuFDnd = nullptr;
    QMenu* mnuHensyuu = nullptr;
    QAction* mnuHSelectAll = nullptr;
    QAction* mnuHKensaku = nullptr;
    QAction* mnuHTugiKensaku = nullptr;
    QAction* mnuHTikanTugi = nullptr;
    QMenu* mnuHyouji = nullptr;
    QAction* mnuHOrikaesu = nullptr;
    QAction* mnuHFont = nullptr;
    QAction* mnuHNarasu = nullptr;
    QAction* mnuHChangeMode = nullptr;
    QAction* mnuHSettei = nullptr;
    QAction* mnuFSetSize = nullptr;
    QAction* mnuHHelp = nullptr;
    QAction* mnuHVersion = nullptr;

    // The settings dialog while it is open; the window's unload closes it.
    QPointer<QWidget> frmSettei;

    platform::Services& services() const { return services_; }
    const platform::Twips& twips() const { return twips_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void wireMenus();
    void buildEffects();
    void buildDocuments();
    void buildSearch();

    // The change rule: the first change of either view's text after a clean state
    // marks the document modified.
    void txtMain_Change();

    // Shutdown (startup.cpp): the close query and what a close that goes ahead writes.
    bool Form_QueryUnload();
    void Form_Unload();

    void mnuFDnd_Click();
    void preloadSounds();

    platform::Services& services_;
    platform::Twips twips_;
    QWidget* client_ = nullptr;     // the area under the menu bar that holds the controls
    QMargins frame_;                // the window manager's frame, as it said before the first show
    QMargins frameMargins() const;
    void refreshFrame();  // asks the window manager again: a maximized window's frame differs
    QWidget* cardInner_ = nullptr;  // the inside of the card panel's border
    bool viewSwitching_ = false;    // the word-wrap switch copies the text: no change of the document
    std::unique_ptr<effects::ModeChanger> modeChanger_;
    std::unique_ptr<effects::PoseAnimation> pose_;
    std::unique_ptr<effects::TitleCard> card_;
    std::unique_ptr<effects::KeyPreview> keyPreview_;
    class DocumentWindowOfMain;
    std::unique_ptr<DocumentWindowOfMain> documentWindow_;
    std::unique_ptr<documents::DocumentCommands> documents_;
    // Last: its dialog refers to the state above and goes first.
    std::unique_ptr<search::SearchCommands> search_;
};

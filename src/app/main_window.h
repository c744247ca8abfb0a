#pragma once
// The editor window, the composition root: it builds the menu bar, the edit views
// (editor::EditorPane), the status strip with its figure (effects::Figure) and the
// title card (effects::TitleCardPanel) in that order, wires them to the document,
// search and mode commands, and lays them out. Its own logic is the captions, the
// change rule, the layout, start-up and close (startup.cpp) and the small view
// commands (view_commands.cpp); its place and outer size are WindowPlacement's.

#include "app/window_placement.h"
#include "documents/document.h"
#include "editor/edit_view.h"
#include "editor/editor_pane.h"
#include "effects/effect_settings.h"
#include "effects/figure.h"
#include "effects/status_strip.h"
#include "effects/title_card_panel.h"
#include "platform/services.h"
#include "platform/twips.h"
#include "settings/settings_file.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;

class QSessionManager;

namespace documents {
class DocumentCommands;
class RecoveryKeeper;
}  // namespace documents
namespace search {
class SearchCommands;
struct SearchState;
}  // namespace search
namespace effects {
class KeystrokeFeedback;
}

namespace app {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(platform::Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: reads the settings, places the window, applies the mode and the
    // command line. Runs once, before the window is first shown. False when the
    // application was told to quit meanwhile (the session ended): the window is not shown.
    bool start();

    // The session is ending (logout, shutdown). With unsaved changes the user is asked,
    // when the session lets the editor ask (`mayAsk`); false when they keep the document,
    // which cancels the session's end. Without leave to ask, the emergency copy is kept
    // and the close that ends the session asks nothing. Any other close asks again: a
    // logout called off leaves the text as much at stake as before.
    bool sessionMayEnd(bool mayAsk);
    // A signal that ends the editor (SIGTERM, SIGHUP, SIGINT): nobody may be there to
    // answer, so unsaved changes are kept in the emergency copy, and the program ends.
    void endOnSignal();
    // The document commands, which the file menu runs (a disabled item included).
    documents::DocumentCommands& documentCommands() const { return *documents_; }

    // View and edit commands (view_commands.cpp).
    void selectAll();
    void chooseFont();
    void rememberWindowSize();
    void toggleSound();
    void showReadme();

    // The settings dialog and the About box, modal.
    void showSettings();
    void showAbout();

    editor::EditView* currentView() const { return editor_->current(); }

    // Window geometry in twips: the outer frame, as the user sees it, and the client
    // area under the menu bar.
    QRect outerGeometryTwips() const { return placement_.outerGeometryTwips(); }
    QSize clientSizeTwips() const;
    void setClientSizeTwips(const QSize& size);

    // The menu bar and its items.
    struct Menu {
        QMenuBar* menuBar = nullptr;
        QMenu* fileMenu = nullptr;
        QAction* newAction = nullptr;
        QAction* openAction = nullptr;
        QAction* saveAction = nullptr;
        QAction* saveAsAction = nullptr;
        QAction* helperAction = nullptr;
        QAction* saveAndExitAction = nullptr;
        QAction* exitAction = nullptr;
        QMenu* editMenu = nullptr;
        QAction* selectAllAction = nullptr;
        QAction* searchAction = nullptr;
        QAction* findNextAction = nullptr;
        QAction* replaceAndFindNextAction = nullptr;
        QMenu* viewMenu = nullptr;
        QAction* wordWrapAction = nullptr;
        QAction* fontAction = nullptr;
        QAction* soundAction = nullptr;
        QAction* changeModeAction = nullptr;
        QAction* settingsAction = nullptr;
        QAction* rememberSizeAction = nullptr;
        QAction* readmeAction = nullptr;
        QAction* aboutAction = nullptr;
    };

    // The parts, for the tests and the benchmarks to look at.
    const effects::EffectSettings& effects() const { return effects_; }
    const documents::Document& document() const { return document_; }
    documents::RecoveryKeeper& recovery() const { return *recovery_; }
    const search::SearchState& lastSearch() const;
    const Menu& menu() const { return menu_; }
    editor::EditorPane* editor() const { return editor_; }
    effects::StatusStrip* statusStrip() const { return statusStrip_; }
    effects::Figure* figure() const { return figure_; }
    effects::TitleCardPanel* cardPanel() const { return cardPanel_; }
    QWidget* settingsDialog() const { return settingsDialog_; }  // while it is open

    // The screen's twips per pixel, as the window and everything in it lay out in.
    platform::Twips twips() const { return twips_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The resize layout; also run by the mode change after restyling the strip.
    void layOutControls();

    // The caption and the save items follow the document: "title  Tamayura", with "*"
    // in front while modified; the status strip shows its file, or its title.
    void showDocumentState();
    void showDocumentIdentity();

    void buildControls();
    void buildMenus();
    void wireMenus();
    void buildEffects();
    void buildDocuments();
    void buildSearch();

    // The place a start opened the window at, into the settings once (nullopt: the
    // compositor placed it, and the stored place is kept as it is).
    void writeStartPlace();
    // Shutdown (startup.cpp): the close query and what a close that goes ahead writes.
    bool mayClose();
    void writeClosingSettings();

    void commitSessionData(QSessionManager& manager);
    void preloadSounds();

    const platform::Services services_;
    const platform::Twips twips_;  // read once from the screen, handed to every part that lays out
    WindowPlacement placement_;
    settings::SettingsFile settingsFile_;
    effects::EffectSettings effects_;
    documents::Document document_;
    Menu menu_;
    editor::EditorPane* editor_ = nullptr;
    effects::StatusStrip* statusStrip_ = nullptr;
    effects::Figure* figure_ = nullptr;
    effects::TitleCardPanel* cardPanel_ = nullptr;
    QPointer<QWidget> settingsDialog_;  // the window's close closes it
    QWidget* client_ = nullptr;         // the area under the menu bar that holds the controls
    effects::KeystrokeFeedback* keystrokeFeedback_ = nullptr;
    std::unique_ptr<documents::DocumentCommands> documents_;
    std::unique_ptr<documents::RecoveryKeeper> recovery_;
    std::optional<QPoint> placeToWrite_;
    bool startPlacePending_ = true;
    bool discardAgreed_ = false;    // at the session's end, for the text as it stands
    bool endingUnasked_ = false;    // the session ends with nobody to ask: the copy stays
    bool sessionQuitting_ = false;  // the application's quit, which the session's end sends, is closing us
    int quits_ = 0;                 // the application's quits so far
    // Last: its dialog refers to the state above and goes first.
    std::unique_ptr<search::SearchCommands> search_;
};

}  // namespace app

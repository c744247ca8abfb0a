#pragma once
// The editor window: two edit views (one shown), the status strip with the
// character picture, the title-card panel over the strip, three timers, the
// common dialog and the menu bar. It owns the shared state and builds the
// subsystem objects; its own logic is the captions, the change rule, the resize
// layout, start-up and shutdown.

#include "app/editor_state.h"
#include "editor/editor_pane.h"
#include "effects/figure.h"
#include "effects/title_card_panel.h"
#include "platform/common_dialog.h"
#include "platform/edit_view.h"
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

namespace documents {
class DocumentCommands;
}
namespace search {
class SearchCommands;
}
namespace effects {
class KeyPreview;
class ModeChanger;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(platform::Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: reads the settings, places the window, applies the mode and the
    // command line. Runs once, before the window is first shown.
    void start();

    // Public operations that other windows call.
    void changeMode();
    void findNext();
    void replaceAndFindNext();

    // The open command; index 0 from the menu, 5 from the command line.
    void openFile(qint16 index);

    // View and edit commands (view_commands.cpp).
    void selectAll();
    void toggleWordWrap();
    void chooseFont();
    void rememberWindowSize();
    void toggleSound();
    void showReadme();

    // The settings dialog and the About box, modal.
    void showSettings();
    void showAbout();

    platform::EditView* currentView() const { return editor->current(); }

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
    void layOutControls();

    EditorState state;


    // Controls.
    editor::EditorPane* editor = nullptr;
    QLabel* statusLabel = nullptr;
    effects::Figure* figure = nullptr;
    effects::TitleCardPanel* cardPanel = nullptr;
    platform::CommonDialog commonDialog;

    // Menus.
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

    // The settings dialog while it is open; the window's unload closes it.
    QPointer<QWidget> settingsDialog;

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
    void markModified();

    // Shutdown (startup.cpp): the close query and what a close that goes ahead writes.
    bool mayClose();
    void writeClosingSettings();

    void exitEditor();
    void preloadSounds();

    platform::Services& services_;
    platform::Twips twips_;
    settings::SettingsFile settingsFile_;
    QWidget* client_ = nullptr;     // the area under the menu bar that holds the controls
    QMargins frame_;                // the window manager's frame, as it said before the first show
    QMargins frameMargins() const;
    void refreshFrame();  // asks the window manager again: a maximized window's frame differs
    std::unique_ptr<effects::ModeChanger> modeChanger_;
    std::unique_ptr<effects::KeyPreview> keyPreview_;
    class DocumentWindowOfMain;
    std::unique_ptr<DocumentWindowOfMain> documentWindow_;
    std::unique_ptr<documents::DocumentCommands> documents_;
    // Last: its dialog refers to the state above and goes first.
    std::unique_ptr<search::SearchCommands> search_;
};

#pragma once
// A started editor window on scripted services, as the unit tests use it.

#include "app/frm_main.h"
#include "support/scripted_services.h"

#include <QAction>

#include <memory>

namespace testing {

struct Editor {
    ScriptedServices services;
    std::unique_ptr<frmMain> window;

    // Stores a value under "KazahanaSoft" before the start.
    void store(const QString& section, const QString& key, const QString& value) {
        services.settings.insert(ScriptedServices::key(QStringLiteral("KazahanaSoft"), section, key), value);
    }
    frmMain& create() {
        window = std::make_unique<frmMain>(services);
        return *window;
    }
    frmMain& start() {
        create().Form_Load();
        return *window;
    }
    // Starts in a stored mode ("0" Guilty, "1" Card, "2" Normal), past the picture's first tick.
    frmMain& startInMode(const QString& mode) {
        store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), mode);
        start();
        services.clock.advance(100);
        return *window;
    }
    // The file menu's open and save as, the dialog answering with this path.
    void openFromMenu(const QString& path) {
        services.fileDialogAnswers << path;
        window->mnuFOpen0->trigger();
    }
    void saveAs(const QString& path) {
        services.fileDialogAnswers << path;
        window->mnuFHozon->trigger();
    }
};

}  // namespace testing

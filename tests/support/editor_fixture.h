#pragma once
// A started editor window on scripted services, as the unit tests use it.

#include "app/frm_main.h"
#include "support/scripted_services.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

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
    // The window shows this file, clean, with nothing to save, and still so after word
    // wrap is switched on and off again.
    void expectLoaded(const QString& path, const QString& name, const QString& text) {
        frmMain& w = *window;
        QCOMPARE(w.currentView()->Text(), text);
        for (int i = 0; i < 2; ++i) {
            w.mnuHOrikaesu->trigger();
            QCOMPARE(w.currentView()->Text(), text);
        }
        QCOMPARE(w.state.modified, qint16(0));
        QCOMPARE(w.state.docTitle, name);
        QCOMPARE(w.windowTitle(), name + QStringLiteral("  Tamayura"));
        QCOMPARE(w.lblStates->text(), path);
        QCOMPARE(w.CommonDialog1.FileName, path);
        QVERIFY(!w.mnuFUwagaki->isEnabled());
        QVERIFY(!w.mnuFSaveEnd->isEnabled());
    }
};

}  // namespace testing

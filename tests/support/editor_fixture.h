#pragma once
// A started editor window on scripted services, as the unit tests use it.

#include "app/main_window.h"
#include "support/scripted_services.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace testing {

struct Editor {
    ScriptedServices services;
    std::unique_ptr<app::MainWindow> window;

    // Stores a value under "KazahanaSoft" before the start.
    void store(const QString& section, const QString& key, const QString& value) {
        services.settings.insert(ScriptedServices::key(QStringLiteral("KazahanaSoft"), section, key), value);
    }
    app::MainWindow& create() {
        window = std::make_unique<app::MainWindow>(services);
        return *window;
    }
    // As the program starts (the window created first, unless it was): the window's start,
    // then the event loop's first turn, which writes the place the window opened at.
    app::MainWindow& start() {
        if (!window) create();
        window->start();
        QCoreApplication::processEvents();
        return *window;
    }
    // Starts in a stored mode ("0" Guilty, "1" Card, "2" Normal), past the picture's first tick.
    app::MainWindow& startInMode(const QString& mode) {
        store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), mode);
        start();
        services.clock.advance(100);
        return *window;
    }
    // The file menu's open and save as, the dialog answering with this path.
    void openFromMenu(const QString& path) {
        services.fileDialogAnswers << path;
        window->menu().openAction->trigger();
    }
    void saveAs(const QString& path) {
        services.fileDialogAnswers << path;
        window->menu().saveAsAction->trigger();
    }
    // Where an overwrite save writes, "<none>" for a document that has no file.
    QString saveTarget() const { return window->document().path().value_or(QStringLiteral("<none>")); }
    // The window shows this file, clean, with nothing to save, and still so after word
    // wrap is switched on and off again.
    void expectLoaded(const QString& path, const QString& name, const QString& text) {
        app::MainWindow& w = *window;
        QCOMPARE(w.currentView()->text(), text);
        for (int i = 0; i < 2; ++i) {
            w.menu().wordWrapAction->trigger();
            QCOMPARE(w.currentView()->text(), text);
        }
        QVERIFY(!w.document().isModified());
        QCOMPARE(w.document().title(), name);
        QCOMPARE(w.windowTitle(), name + QStringLiteral("  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), path);
        QCOMPARE(saveTarget(), path);
        QVERIFY(!w.menu().saveAction->isEnabled());
        QVERIFY(!w.menu().saveAndExitAction->isEnabled());
    }
};

}  // namespace testing

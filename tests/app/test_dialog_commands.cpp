/*
 * Drives the settings, search and about dialogs through the main window's menu actions and checks
 * what reaches the window and the fixture's recorded services. The settings and about dialogs hold
 * trigger() until they close, so a zero timer set beforehand works on them from inside their event
 * loop. The search dialog returns at once and stays open beside the window.
 */
#include "dialogs/about_box.h"
#include "dialogs/settings_dialog.h"
#include "search/search_dialog.h"
#include "support/editor_fixture.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using platform::Answer;
using testing::Editor;

class TestDialogCommands : public QObject {
    Q_OBJECT
private slots:
    void settingsDialogWorksOnTheLiveState() {
        Editor e;
        app::MainWindow& w = e.start();  // Card, with its defaults
        w.show();
        bool seen = false;
        // Must be queued before trigger(), which returns only after the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<dialogs::SettingsDialog*>(QApplication::activeModalWidget());
            // Copies of a QIcon share one cache key, so equal keys mean the dialog carries the
            // window's own icon.
            seen = dialog && dialog->windowIcon().cacheKey() == w.windowIcon().cacheKey();
            // Without a dialog `seen` stays false and the test fails below instead of
            // dereferencing null.
            if (!dialog) return;
            dialog->modeButtons[0]->click();  // Guilty's defaults at once, into the live tables
            dialog->okButton->click();
        });
        w.menu().settingsAction->trigger();
        QVERIFY(seen);
        QVERIFY(!w.settingsDialog());  // gone once closed
        QCOMPARE(w.effects().mode(), qint16(effects::Guilty));
        QVERIFY(!w.cardPanel()->inCardMode());
        QVERIFY(!w.figure()->isHidden());
        QCOMPARE(w.effects().tables().soundFiles[4], QStringLiteral("/opt/tamayura/baang.wav"));
        QCOMPARE(e.services.stored(QStringLiteral("Tamayura"), QStringLiteral("Dance4")), QStringLiteral("1"));
        QVERIFY(e.services.soundsPreloaded.contains(QStringLiteral("/opt/tamayura/baang.wav")));
    }

    void searchFromTheMainWindow() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        w.currentView()->setText(QStringLiteral("abcabc"));
        w.menu().findNextAction->trigger();  // nothing searched yet: silent
        QVERIFY(e.services.messages.isEmpty());

        w.menu().searchAction->trigger();
        search::SearchDialog* dialog = nullptr;
        // The dialog is not modal, so it is looked for among the visible top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<search::SearchDialog*>(top); d && d->isVisible()) dialog = d;
        QVERIFY(dialog);
        dialog->findField->setText(QStringLiteral("bc"));
        // Typing alone updates the window's last search; the menu commands below rely on that.
        QCOMPARE(w.lastSearch().findText, QStringLiteral("bc"));

        w.menu().findNextAction->trigger();
        QCOMPARE(w.currentView()->selectionStart(), qsizetype(1));
        dialog->replaceField->setText(QStringLiteral("X"));
        // "bc" stands at 1 and 4. Replacing the first with one character shortens the text by one,
        // so the second match is found at 3.
        w.menu().replaceAndFindNextAction->trigger();  // replaces the selection, finds the next
        QCOMPARE(w.currentView()->text(), QStringLiteral("aXabc"));
        QCOMPARE(w.currentView()->selectionStart(), qsizetype(3));
        // The only match left is the one already selected, so the search ends in a message.
        w.menu().findNextAction->trigger();
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, QStringLiteral("見つかりませんでした。"));

        // The main window's close takes the dialog with it.
        const QPointer<search::SearchDialog> open = dialog;
        // The replacement modified the text, so the close will ask; the answer has to be queued
        // first.
        e.services.messageAnswers << Answer::Ok;
        QVERIFY(w.close());
        // The QPointer turns null once the dialog is deleted, which may need a turn of the event
        // loop.
        QTRY_VERIFY(!open);
    }

    void aboutBoxShowsTheVersion() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        QString version, title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<dialogs::AboutBox*>(QApplication::activeModalWidget());
            // With no box the strings stay empty and the comparisons below fail.
            if (!box) return;
            version = box->versionLabel->text();
            title = box->titleLabel->text();
            box->close();
        });
        w.menu().aboutAction->trigger();
        QCOMPARE(version, QStringLiteral("Version ") + QLatin1String(kVersionText));
        QCOMPARE(title, QStringLiteral("Tamayura"));
    }
};

QTEST_MAIN(TestDialogCommands)
#include "test_dialog_commands.moc"

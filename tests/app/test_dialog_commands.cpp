#include "version.h"
#include "dialogs/frm_settei.h"
#include "dialogs/frm_version.h"
#include "search/frm_kensaku.h"
#include "support/editor_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using testing::Editor;

class TestDialogCommands : public QObject {
    Q_OBJECT
private slots:
    void settingsDialogWorksOnTheLiveState() {
        Editor e;
        frmMain& w = e.start();  // Card, with its defaults
        w.show();
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<frmSettei*>(QApplication::activeModalWidget());
            seen = dialog && dialog->windowIcon().cacheKey() == w.windowIcon().cacheKey();
            if (!dialog) return;
            dialog->optMode[0]->click();  // Guilty's defaults at once, into the live tables
            dialog->cmdOK->click();
        });
        w.mnuHSettei->trigger();
        QVERIFY(seen);
        QVERIFY(!w.frmSettei);  // gone once closed
        QCOMPARE(w.state.mode, qint16(0));
        QCOMPARE(w.cardOn, qint16(0));
        QVERIFY(!w.imgMain->isHidden());
        QCOMPARE(w.state.soundFiles[4], QStringLiteral("/opt/tamayura/baang.wav"));
        QCOMPARE(e.services.stored(QStringLiteral("Tamayura"), QStringLiteral("Dance4")), QStringLiteral("1"));
        QVERIFY(e.services.soundsPreloaded.contains(QStringLiteral("/opt/tamayura/baang.wav")));
    }

    void searchFromTheMainWindow() {
        Editor e;
        frmMain& w = e.start();
        w.show();
        w.currentView()->setText(QStringLiteral("abcabc"));
        w.mnuHTugiKensaku->trigger();  // nothing searched yet: silent
        QVERIFY(e.services.messages.isEmpty());

        w.mnuHKensaku->trigger();
        search::frmKensaku* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<search::frmKensaku*>(top); d && d->isVisible()) dialog = d;
        QVERIFY(dialog);
        dialog->txtKensaku->setText(QStringLiteral("bc"));
        QCOMPARE(w.state.findText, QStringLiteral("bc"));

        w.mnuHTugiKensaku->trigger();
        QCOMPARE(w.currentView()->SelStart(), qsizetype(1));
        w.state.replaceText = QStringLiteral("X");
        w.mnuHTikanTugi->trigger();  // replaces the selection, finds the next
        QCOMPARE(w.currentView()->Text(), QStringLiteral("aXabc"));
        QCOMPARE(w.currentView()->SelStart(), qsizetype(3));
        w.mnuHTugiKensaku->trigger();
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, QStringLiteral("見つかりませんでした。"));

        // The main window's close takes the dialog with it.
        const QPointer<search::frmKensaku> open = dialog;
        e.services.messageAnswers << 1;
        QVERIFY(w.close());
        QTRY_VERIFY(!open);
    }

    void aboutBoxShowsTheVersion() {
        Editor e;
        frmMain& w = e.start();
        w.show();
        QString version, title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<frmVersion*>(QApplication::activeModalWidget());
            if (!box) return;
            version = box->lblVersion->text();
            title = box->lblAppName->text();
            box->close();
        });
        w.mnuHVersion->trigger();
        QCOMPARE(version, QStringLiteral("Version ") + QLatin1String(kVersionText));
        QCOMPARE(title, QStringLiteral("Tamayura"));
    }
};

QTEST_MAIN(TestDialogCommands)
#include "test_dialog_commands.moc"

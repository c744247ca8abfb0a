#include "dialogs/frm_settei.h"
#include "dialogs/frm_version.h"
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
        QCOMPARE(version, QStringLiteral("Version 2.0.6"));
        QCOMPARE(title, QStringLiteral("Tamayura"));
    }
};

QTEST_MAIN(TestDialogCommands)
#include "test_dialog_commands.moc"

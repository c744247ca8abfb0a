/*
 * Drives the settings dialog through clicks and key presses on its widgets and checks three
 * results: what it shows, what it asks of the effect settings, and what it writes to the settings
 * store. Most tests build a Fields, which plays the editor's part with scripted services, the
 * user's own tables and a log of mode changes, and opens the dialog without blocking. Edits stay
 * inside the dialog until OK or Apply, so the live tables are compared before and after. Two tests
 * start a whole editor instead; there the dialog blocks, so a zero timer queued beforehand does
 * the clicking. Once gone() has confirmed that a closed dialog is destroyed, the raw pointer from
 * open() must not be used again.
 */
#include "dialogs/settings_dialog.h"
#include "effects/modes.h"
#include "settings/settings_file.h"
#include "support/editor_fixture.h"
#include "support/scripted_services.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

using testing::ScriptedServices;

namespace {

// Handed to EffectSettings, and the default sounds are expected directly under it, as in kDir +
// "/baang.wav". cancelKeepsTheEditorsSounds compares the Editor fixture's sounds with it too, so
// both have to name the same directory.
const QString kDir = QStringLiteral("/opt/tamayura");

// Joins the flags into one string, so one comparison covers all five and a failure prints the
// whole row: {1, 0, 1, 0, 1} becomes "10101". The result is unambiguous as long as each flag is a
// single digit.
QString flags(const qint32 (&values)[5]) {
    QString out;
    for (qint32 v : values) out += QString::number(v);
    return out;
}
// Gives the check marks in the same form as flags(), one digit per box in index order, so tests
// can use the same literals for both. Taking the array by reference makes an array of another
// length a compile error.
QString checks(QCheckBox* const (&boxes)[5]) {
    QString out;
    for (const QCheckBox* b : boxes) out += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}
// Keeps what follows the last slash, so "/my/a.wav" becomes "a.wav". The folder is lost here;
// tests that care where a sound lies compare the full path instead.
QString names(const QString (&files)[5]) {
    QStringList out;
    for (const QString& f : files) out << f.section(QLatin1Char('/'), -1);
    return out.join(QLatin1Char(' '));
}

// The editor's fields as the dialog sees them, starting from the user's own
// tables, and a record of every mode change the dialog asks of the editor.
struct Fields {
    // Declared first because settingsFile takes a reference to it when it is constructed, and
    // members are built in the order of declaration.
    ScriptedServices services;
    QWidget owner;
    settings::SettingsFile settingsFile{services};
    effects::EffectSettings effects{kDir};
    QList<QPair<int, int>> applies;  // the mode and the use-defaults flag of each mode change
    // Turns null by itself when the dialog is destroyed, whoever destroys it. gone() and the
    // destructor both rely on this.
    QPointer<dialogs::SettingsDialog> dialog;

    // Sets up the state the dialog will find: tables first, then the mode, then the flag. Setting
    // the flag last is what lets a test start with defaults in use while the live tables still
    // hold the user's values.
    Fields(qint16 mode, qint32 useDefaults) {
        QIcon icon;
        icon.addPixmap(QPixmap(16, 16));
        owner.setWindowIcon(icon);
        // File names, sound flags, then shoot flags. The values differ from the defaults the tests
        // expect, and the two flag rows are opposites, so mixing up tables or rows shows in a
        // comparison.
        effects.setTables(
            {{"/my/a.wav", "/my/b.wav", "/my/c.wav", "/my/d.wav", "/my/e.wav"}, {1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}});
        effects.setMode(mode);  // the user's own tables stay: the defaults are not in use yet
        effects.setUseDefaults(useDefaults);
        // Connected after setMode() above, so the log starts empty and holds just what the dialog
        // causes. The flag is read at the moment of the signal, which means a new flag must
        // already be set when the mode change is announced.
        QObject::connect(&effects, &effects::EffectSettings::modeChanged,
                         [this](qint16 m) { applies << qMakePair(int(m), int(effects.useDefaults())); });
    }
    // The dialog is a child of owner, which is destroyed after effects and settingsFile. Deleting
    // it here ends it while the objects it was given still exist; if it is already gone the
    // pointer is null and delete does nothing.
    ~Fields() { delete dialog.data(); }

    const effects::EffectTables& tables() const { return effects.tables(); }

    // Uses show() rather than exec(), so control returns to the test with the dialog open. The
    // returned raw pointer is valid until the dialog is destroyed.
    dialogs::SettingsDialog* open() {
        dialog =
            new dialogs::SettingsDialog(services, services, services, services.twips(), settingsFile, effects, &owner);
        dialog->show();
        return dialog;
    }
    // Closed dialogs are destroyed.
    bool gone() {
        // A deferred delete waits for the event loop, which a running test does not return to.
        // Delivering those events by hand destroys the dialog now, and dialog then reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }
};

// Builds the 15 expected writes, three for each class of key, in the exact order the dialog makes
// them. With sound[2] = 1, class 2 starts with "Tamayura/Narasu2=1", followed by its NarasuName2
// and Dance2 entries. The file name is substituted last, so a percent sign in it could not be
// taken for a placeholder.
QStringList perClassWrites(const QString (&files)[5], const qint32 (&sound)[5], const qint32 (&shoot)[5]) {
    QStringList out;
    for (int i = 0; i < 5; ++i) {
        out << QStringLiteral("Tamayura/Narasu%1=%2").arg(i).arg(sound[i]);
        out << QStringLiteral("Tamayura/NarasuName%1=%2").arg(i).arg(files[i]);
        out << QStringLiteral("Tamayura/Dance%1=%2").arg(i).arg(shoot[i]);
    }
    return out;
}

// Clicks the middle of the widget through normal event delivery, so a disabled widget ignores it
// as it would a user's click. The tests of disabled frames depend on that.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// The width a button's style leaves for its caption.
int textRoom(QAbstractButton* b) {
    QStyleOptionButton o;
    o.initFrom(b);
    // initFrom() copies only general widget state such as the rectangle, font metrics and
    // direction, so the caption has to be filled in separately.
    o.text = b->text();
    if (qobject_cast<QCheckBox*>(b)) return b->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, b).width();
    if (qobject_cast<QRadioButton*>(b))
        return b->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, b).width();
    // A push button has no indicator to subtract, so its room is the full width less the style's
    // margin on both sides.
    return b->width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &o, b);
}

}  // namespace

// QtTest runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the test of the same name, which is then run once per row.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Fields f(1, 0);
        dialogs::SettingsDialog* d = f.open();
        // Positions are compared in units of 15 to a pixel, so the client size of 8370 by 1950
        // below is 558 by 130 pixels.
        const platform::Twips t{15, 15};
        QCOMPARE(d->windowTitle(), QStringLiteral("設定"));
        QVERIFY(d->isModal());
        // QIcon has no equality operator; equal cache keys show that the dialog carries the very
        // icon of its owner, set in Fields.
        QCOMPARE(d->windowIcon().cacheKey(), f.owner.windowIcon().cacheKey());
        QCOMPARE(t.fromPixels(d->frameGeometry()).topLeft(), QPoint(2310, 2235));
        QCOMPARE(t.fromPixels(d->rect()).size(), QSize(8370, 1950));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        const QStringList captions{"BSキー", "Spaceキー", "Returnキー", "全角文字", "その他"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(d->soundBoxes[i]->text(), captions[i]);
            QCOMPARE(d->shootBoxes[i]->text(), captions[i]);
            QCOMPARE(d->soundBoxes[i]->parentWidget(), d->soundGroup);
            QCOMPARE(d->shootBoxes[i]->parentWidget(), d->shootGroup);
            // Rows are 300 units apart starting at 360, so the five tops are 360, 660, 960, 1260
            // and 1560; the last one is checked again on soundBoxes[4] below.
            QCOMPARE(t.geometryOf(d->browseButtons[i]), QRect(1560, 360 + 300 * i, 1095, 255));
            QCOMPARE(t.geometryOf(d->playButtons[i]).topLeft(), QPoint(2700, 360 + 300 * i));
        }
        QCOMPARE(t.geometryOf(d->soundBoxes[4]), QRect(180, 1560, 1095, 255));
        QCOMPARE(t.geometryOf(d->shootBoxes[2]).width(), 1335);
        QCOMPARE(t.geometryOf(d->shootGroup), QRect(6660, 0, 1695, 1935));
        QVERIFY(d->okButton->isDefault());
        // Every caption fits its control in the dialog's Japanese face.
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= textRoom(b), qPrintable(b->text()));
    }

    // clang-format off
    void opening_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("useDefaults");
        QTest::addColumn<QString>("files");  // shown
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("shoot");
        // Rows with defaults must show the mode's tables, not the a.wav to e.wav set Fields
        // installs. Guilty and Card share the sound flags 00111 but differ in files and in shoot
        // flags, so showing the wrong mode's defaults fails.
        QTest::newRow("Guilty with defaults") << 0 << 1 << "baang.wav baang.wav baang.wav baang.wav baang.wav"
                                              << "00111" << "00111";
        QTest::newRow("Card with defaults") << 1 << 1 << "kasha.wav kasha.wav chara.wav kasha.wav kasha.wav"
                                            << "00111" << "00000";
        QTest::newRow("Normal, own tables") << 2 << 0 << "a.wav b.wav c.wav d.wav e.wav" << "10101" << "01010";
    }
    // clang-format on
    void opening() {
        QFETCH(int, mode);
        QFETCH(int, useDefaults);
        QFETCH(QString, files);
        QFETCH(QString, sound);
        QFETCH(QString, shoot);
        Fields f(qint16(mode), useDefaults);
        dialogs::SettingsDialog* d = f.open();

        // Checks all three options, so a second button left checked fails as well as a missing
        // one.
        for (int k = 0; k < 3; ++k) QCOMPARE(d->modeButtons[k]->isChecked(), k == mode);
        QCOMPARE(d->selectedMode, QString::number(mode));
        QCOMPARE(d->useDefaultsBox->isChecked(), useDefaults == 1);
        QCOMPARE(d->soundGroup->isEnabled(), useDefaults == 0);
        QCOMPARE(d->shootGroup->isEnabled(), useDefaults == 0);
        QCOMPARE(names(d->editSoundFiles), files);
        QCOMPARE(checks(d->soundBoxes), sound);
        QCOMPARE(checks(d->shootBoxes), shoot);
        // Showing the defaults is no change of the live tables.
        QCOMPARE(names(f.tables().soundFiles), QStringLiteral("a.wav b.wav c.wav d.wav e.wav"));
        QCOMPARE(flags(f.tables().soundFlags) + flags(f.tables().shootFlags), QStringLiteral("1010101010"));
        QVERIFY(f.services.settingWrites.isEmpty());
        QVERIFY(f.applies.isEmpty());
    }

    void theFramesTakeNoInputWhileDefaultsAreUsed() {
        Fields f(0, 1);
        dialogs::SettingsDialog* d = f.open();
        // Queued so that a browse click slipping through the disabled frame would have a file to
        // pick up and would change what is shown. The empty fileDialogs list then proves that no
        // dialog was asked for.
        f.services.fileDialogAnswers.enqueue(QStringLiteral("/x/new.wav"));
        for (int i = 0; i < 5; ++i) {
            click(d->soundBoxes[i]);
            click(d->shootBoxes[i]);
            click(d->browseButtons[i]);
            click(d->playButtons[i]);
        }
        QCOMPARE(checks(d->soundBoxes) + checks(d->shootBoxes), QStringLiteral("0011100111"));
        QVERIFY(f.services.fileDialogs.isEmpty());
        QVERIFY(f.services.soundsPlayed.isEmpty());

        // Unchecking frees the frames and keeps the defaults shown as the start for editing.
        click(d->useDefaultsBox);
        QVERIFY(d->soundGroup->isEnabled() && d->shootGroup->isEnabled());
        QCOMPARE(names(d->editSoundFiles), QStringLiteral("baang.wav baang.wav baang.wav baang.wav baang.wav"));
        QCOMPARE(checks(d->soundBoxes) + checks(d->shootBoxes), QStringLiteral("0011100111"));
        // Box 0 goes from 0 to 1, so 00111 becomes 10111: the edit starts from the defaults shown,
        // not from the user's own row 01010.
        click(d->shootBoxes[0]);
        click(d->playButtons[1]);
        QCOMPARE(checks(d->shootBoxes), QStringLiteral("10111"));
        QCOMPARE(f.services.soundsPlayed, QStringList{kDir + "/baang.wav"});
    }

    // Whatever was clicked, Cancel and the close box leave the editor's mode, its
    // use-defaults flag and every table as they were, and store nothing.
    void cancelChangesNothing_data() {
        QTest::addColumn<int>("useDefaults");
        QTest::addColumn<bool>("closeBox");  // else the Cancel button
        // Two settings of the flag times two ways of closing give four rows.
        for (int use : {1, 0})
            for (bool closeBox : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(use ? "defaults in use" : "own tables",
                                                                      closeBox ? "close box" : "Cancel")))
                    << use << closeBox;
    }
    void cancelChangesNothing() {
        QFETCH(int, useDefaults);
        QFETCH(bool, closeBox);
        Fields f(1, useDefaults);
        // A copy, not a reference: tables() returns the live object, which would otherwise be
        // compared with itself at the end.
        const effects::EffectTables live = f.tables();
        dialogs::SettingsDialog* d = f.open();
        if (useDefaults) {
            // Another mode's defaults are shown at once.
            click(d->modeButtons[0]);
            QCOMPARE(d->selectedMode, QStringLiteral("0"));
            QCOMPARE(names(d->editSoundFiles), QStringLiteral("baang.wav baang.wav baang.wav baang.wav baang.wav"));
            QCOMPARE(checks(d->shootBoxes), QStringLiteral("00111"));
            // Normal's default sound flags are all 0, unlike the 00111 of the other two modes, so
            // this shows that the boxes follow the second click too.
            click(d->modeButtons[2]);
            QCOMPARE(checks(d->soundBoxes), QStringLiteral("00000"));
        } else {
            click(d->useDefaultsBox);  // shows Card's defaults
            QCOMPARE(names(d->editSoundFiles), QStringLiteral("kasha.wav kasha.wav chara.wav kasha.wav kasha.wav"));
            // Unchecking keeps the Card values on show but frees the frames, so the two edits that
            // follow reach the dialog's copies.
            click(d->useDefaultsBox);
            click(d->soundBoxes[1]);
            f.services.fileDialogAnswers.enqueue(QStringLiteral("/snd/new.wav"));
            click(d->browseButtons[1]);
            QCOMPARE(d->editSoundFiles[1], QStringLiteral("/snd/new.wav"));
        }

        if (closeBox)
            d->close();
        else
            click(d->cancelButton);
        // The dialog is destroyed from here on, so the checks below look at the editor's side
        // alone and do not touch d.
        QVERIFY(f.gone());
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(f.tables().soundFiles[i], live.soundFiles[i]);
            QCOMPARE(f.tables().soundFlags[i], live.soundFlags[i]);
            QCOMPARE(f.tables().shootFlags[i], live.shootFlags[i]);
        }
        QCOMPARE(f.effects.mode(), qint16(effects::Card));
        QCOMPARE(f.effects.useDefaults(), useDefaults);
        QVERIFY(f.applies.isEmpty());
        QVERIFY(f.services.settingWrites.isEmpty());
    }

    void anOptionClickedWithoutDefaultsOnlyChoosesTheMode() {
        Fields f(0, 0);
        dialogs::SettingsDialog* d = f.open();
        // With defaults off, choosing an option changes selectedMode alone; the shown tables stay
        // the user's. With defaults on, the same click would replace them, as cancelChangesNothing
        // shows.
        click(d->modeButtons[2]);
        QCOMPARE(d->selectedMode, QStringLiteral("2"));
        QCOMPARE(names(d->editSoundFiles), QStringLiteral("a.wav b.wav c.wav d.wav e.wav"));
        click(d->okButton);
        QCOMPARE(f.applies, (QList<QPair<int, int>>{{2, 0}}));
        QCOMPARE(f.effects.mode(), qint16(effects::Normal));
        QCOMPARE(names(f.tables().soundFiles), QStringLiteral("a.wav b.wav c.wav d.wav e.wav"));
    }

    void okStoresWhatIsShownAndAppliesTheMode_data() {
        QTest::addColumn<bool>("uncheck");
        QTest::newRow("own values after unchecking") << true;
        QTest::newRow("the defaults, box checked") << false;
    }
    void okStoresWhatIsShownAndAppliesTheMode() {
        QFETCH(bool, uncheck);
        Fields f(0, 1);
        dialogs::SettingsDialog* d = f.open();
        // The expected values begin as Guilty's defaults; the uncheck branch alters them step by
        // step alongside the clicks.
        QString files[5] = {kDir + "/baang.wav", kDir + "/baang.wav", kDir + "/baang.wav", kDir + "/baang.wav",
                            kDir + "/baang.wav"};
        qint32 sound[5] = {0, 0, 1, 1, 1};
        qint32 shoot[5] = {0, 0, 1, 1, 1};
        if (uncheck) {
            click(d->useDefaultsBox);
            click(d->soundBoxes[0]);
            click(d->shootBoxes[4]);
            f.services.fileDialogAnswers.enqueue(QStringLiteral("/snd/ding.wav"));
            click(d->browseButtons[2]);
            files[2] = QStringLiteral("/snd/ding.wav");
            sound[0] = 1;
            shoot[4] = 0;
        }
        click(d->okButton);
        QVERIFY(f.gone());
        // The comparison is of the whole list, so order counts and any extra write fails. With the
        // box still checked, the defaults themselves are stored as the class values.
        QCOMPARE(f.services.settingWrites, perClassWrites(files, sound, shoot));
        // The mode was 0 before and is 0 after, yet exactly one change must be reported: OK
        // applies the mode even when it is the same. The second number shows that the flag was
        // already updated by then.
        QCOMPARE(f.applies, (QList<QPair<int, int>>{{0, uncheck ? 0 : 1}}));
        QCOMPARE(f.effects.mode(), qint16(effects::Guilty));
        QCOMPARE(f.effects.useDefaults(), uncheck ? 0 : 1);
        QCOMPARE(f.tables().soundFiles[2], files[2]);
        // After unchecking, the edits give sound 10111 and shoot 00110, so the joined string is
        // "1011100110"; otherwise it is "0011100111".
        QCOMPARE(flags(f.tables().soundFlags) + flags(f.tables().shootFlags), flags(sound) + flags(shoot));
    }

    void okWithoutChangeRestylesTheEditor_data() {
        QTest::addColumn<QString>("useDefaults");
        QTest::newRow("defaults") << "1";
        QTest::newRow("own tables") << "0";
    }
    void okWithoutChangeRestylesTheEditor() {
        QFETCH(QString, useDefaults);
        testing::Editor e;
        // Stored before the editor starts, so that it comes up with this flag and these file
        // names.
        e.store(QStringLiteral("Tamayura"), QStringLiteral("UseDefoult"), useDefaults);
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NarasuName0"), QStringLiteral("/my/stale.wav"));
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NarasuName1"), QStringLiteral("/my/space.wav"));
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        w.figure()->hide();  // a look that only the mode change puts right
        // Startup may already have preloaded sounds, so only the growth from here is compared.
        const int preloads = e.services.soundsPreloaded.size();

        // Queued before the trigger because the dialog blocks there; the timer fires inside the
        // dialog's own event loop. The cast makes the click happen only if the active modal window
        // really is this dialog.
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<dialogs::SettingsDialog*>(QApplication::activeModalWidget())) click(d->okButton);
        });
        w.menu().settingsAction->trigger();  // modal until OK
        QVERIFY(!w.settingsDialog());

        const effects::EffectSettings& s = w.effects();
        QCOMPARE(s.mode(), qint16(effects::Guilty));
        QVERIFY(!w.figure()->isHidden());
        // The mode change preloads its tables.
        QCOMPARE(e.services.soundsPreloaded.size(), preloads + 5);
        // The stored name and the live table must agree: OK replaces the user's /my/space.wav with
        // the default when defaults are in use and keeps it otherwise.
        const QString stored = e.services.stored(QStringLiteral("Tamayura"), QStringLiteral("NarasuName1"));
        QCOMPARE(s.tables().soundFiles[1], stored);
        QCOMPARE(stored,
                 useDefaults == "1" ? QStringLiteral("/opt/tamayura/baang.wav") : QStringLiteral("/my/space.wav"));
        QCOMPARE(s.tables().soundFiles[0],
                 useDefaults == "1" ? QStringLiteral("/opt/tamayura/baang.wav") : QStringLiteral("/my/stale.wav"));
    }

    // On the editor itself: in Card mode with the mode's defaults, choosing ノーマルモード
    // and cancelling leaves typing sounding as before.
    void cancelKeepsTheEditorsSounds() {
        testing::Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<dialogs::SettingsDialog*>(QApplication::activeModalWidget())) {
                click(d->modeButtons[2]);
                click(d->cancelButton);
            }
        });
        w.menu().settingsAction->trigger();  // modal until Cancel
        QVERIFY(!w.settingsDialog());
        QCOMPARE(w.effects().mode(), qint16(effects::Card));
        QTest::keyClicks(w.currentView(), QStringLiteral("a"));
        // One key gives exactly one sound, from Card's defaults. Normal's default sound flags are
        // all 0, so had its tables leaked into the editor, the key would be silent.
        QCOMPARE(e.services.soundsPlayed, QStringList{kDir + "/kasha.wav"});
    }

    void applyStoresWithoutClosing() {
        Fields f(1, 0);
        dialogs::SettingsDialog* d = f.open();
        click(d->modeButtons[0]);
        click(d->applyButton);
        QVERIFY(d->isVisible());
        // Three writes for each of the five classes. The count must still be 15 after Cancel,
        // which shows that closing neither repeats nor undoes what Apply did.
        QCOMPARE(f.services.settingWrites.size(), 15);
        QCOMPARE(f.applies, (QList<QPair<int, int>>{{0, 0}}));
        QCOMPARE(f.effects.mode(), qint16(effects::Guilty));
        click(d->cancelButton);
        QVERIFY(f.gone());
        QCOMPARE(f.services.settingWrites.size(), 15);
        QCOMPARE(f.effects.mode(), qint16(effects::Guilty));  // what was applied stays applied
    }

    void browseAndListen() {
        Fields f(2, 0);
        dialogs::SettingsDialog* d = f.open();
        // No answer is queued, so the scripted dialog reports a cancel and the old path must stay.
        click(d->browseButtons[3]);  // cancelled
        QCOMPARE(d->editSoundFiles[3], QStringLiteral("/my/d.wav"));
        click(d->playButtons[3]);
        QCOMPARE(f.services.soundsPlayed, QStringList{"/my/d.wav"});
        QVERIFY(f.services.messages.isEmpty());

        f.services.fileDialogAnswers.enqueue(QStringLiteral("/snd/new.wav"));
        click(d->browseButtons[3]);
        click(d->playButtons[3]);
        QCOMPARE(f.services.soundsPlayed.last(), QStringLiteral("/snd/new.wav"));
        for (const platform::FileDialogRequest& r : f.services.fileDialogs) {
            QCOMPARE(r.kind, platform::FileDialogRequest::Open);
            QCOMPARE(r.title, QStringLiteral("ファイルを開く"));
            QCOMPARE(r.filter, QStringLiteral("WAVファイル|*.wav"));
            QVERIFY(r.fileName.isEmpty());  // also after a file was chosen
        }
        // One cancelled and one answered request, so the loop above has checked both cases.
        QCOMPARE(f.services.fileDialogs.size(), 2);

        click(d->cancelButton);  // the choice is dropped
        QCOMPARE(f.tables().soundFiles[3], QStringLiteral("/my/d.wav"));
        QVERIFY(f.services.settingWrites.isEmpty());
    }

    void escapeClosesNothingAndEnterIsOk() {
        Fields f(1, 0);
        dialogs::SettingsDialog* d = f.open();
        // QDialog normally closes on Escape. The key is sent both to a child and to the dialog
        // itself, since it must have no effect whichever has the focus.
        QTest::keyClick(d->soundBoxes[0], Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(d->isVisible());
        QVERIFY(f.applies.isEmpty());
        // A radio button does not use Return, so the key travels up to the dialog, which presses
        // its default button; window() checks that this is OK.
        QTest::keyClick(d->modeButtons[1], Qt::Key_Return);
        QVERIFY(f.gone());
        QCOMPARE(f.applies.size(), 1);
        QCOMPARE(f.services.settingWrites.size(), 15);
    }

    void aModeWithoutAnOptionIsKept_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("past the cycle") << 4;
        QTest::newRow("negative") << -2;
    }
    void aModeWithoutAnOptionIsKept() {
        QFETCH(int, mode);
        Fields f(qint16(mode), 0);
        dialogs::SettingsDialog* d = f.open();
        // The options cover modes 0 to 2, so with 4 or -2 none may be checked, not even as a
        // fallback.
        for (QRadioButton* o : d->modeButtons) QVERIFY(!o->isChecked());
        QVERIFY(d->selectedMode.isEmpty());
        click(d->okButton);
        // With selectedMode empty, OK must apply the mode the editor already has: {4, 0} or {-2,
        // 0}, not the number of some option.
        QCOMPARE(f.applies, (QList<QPair<int, int>>{{mode, 0}}));
        QCOMPARE(f.effects.mode(), qint16(mode));
    }
};

// Creates the QApplication that widgets need and runs the test class. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"

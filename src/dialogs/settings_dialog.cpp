#include "dialogs/settings_dialog.h"

#include "platform/fonts.h"
#include "platform/frame_extents.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace dialogs {

namespace {

// Top to bottom in key-class order.
const QString kClassCaptions[SettingsDialog::kClasses] = {QStringLiteral("BSキー"), QStringLiteral("Spaceキー"),
                                                          QStringLiteral("Returnキー"), QStringLiteral("全角文字"),
                                                          QStringLiteral("その他")};

constexpr int kRowTop = 360, kRowStep = 300, kRowHeight = 255;

}  // namespace

SettingsDialog::SettingsDialog(platform::Dialogs& dialogs, platform::SoundOutput& sound, platform::Screen& screen,
                               platform::Twips twips, settings::SettingsFile& settingsFile,
                               effects::EffectSettings& effects, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      sound_(sound),
      twips_(twips),
      settingsFile_(settingsFile),
      effects_(effects) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(QStringLiteral("設定"));
    if (parent) setWindowIcon(parent->windowIcon());
    setFont(platform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));

    buildControls();
    setFixedSize(twips_.toPixelsX(8370), twips_.toPixelsY(1950));
    // The place is the frame's, as the user sees it.
    platform::moveFrameTo(this, QPoint(twips_.toPixelsX(2310), twips_.toPixelsY(2235)),
                          screen.frameExtents(this).value_or(QMargins()));

    showStoredSettings();
}

void SettingsDialog::buildControls() {
    const platform::Twips& t = twips_;
    // Created in the order Tab walks: the mode, the defaults box, the sound rows,
    // the shooting column, then the buttons.
    modeGroup = new QGroupBox(QStringLiteral("モード切替"), this);
    t.place(modeGroup, 0, 0, 1755, 1575);
    const QString modeCaptions[3] = {QStringLiteral("有罪モード"), QStringLiteral("カードモード"),
                                     QStringLiteral("ノーマルモード")};
    const int modeWidths[3] = {1215, 1335, 1575};
    for (int k = 0; k < 3; ++k) {
        modeButtons[k] = new QRadioButton(modeCaptions[k], modeGroup);
        t.place(modeButtons[k], 120, 360 + 300 * k, modeWidths[k], 255);
        connect(modeButtons[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on) selectMode(k);
        });
    }

    useDefaultsBox = new QCheckBox(QStringLiteral("モードのデフォルト設定を使う"), this);
    t.place(useDefaultsBox, 0, 1620, 2595, 315);
    connect(useDefaultsBox, &QCheckBox::toggled, this, [this] { useDefaultsToggled(); });

    soundGroup = new QGroupBox(QStringLiteral("音声の設定"), this);
    t.place(soundGroup, 3000, 0, 3615, 1935);
    for (int i = 0; i < kClasses; ++i) {
        const int top = kRowTop + kRowStep * i;
        soundBoxes[i] = new QCheckBox(kClassCaptions[i], soundGroup);
        t.place(soundBoxes[i], 180, top, i < 3 ? 1215 : 1095, kRowHeight);
        browseButtons[i] = new QPushButton(QStringLiteral("参照..."), soundGroup);
        t.place(browseButtons[i], 1560, top, 1095, kRowHeight);
        connect(browseButtons[i], &QPushButton::clicked, this, [this, i] { browseForSound(i); });
        playButtons[i] = new QPushButton(QStringLiteral("聞く"), soundGroup);
        t.place(playButtons[i], 2700, top, 795, kRowHeight);
        connect(playButtons[i], &QPushButton::clicked, this, [this, i] { playEditedSound(i); });
    }

    shootGroup = new QGroupBox(QStringLiteral("射撃の設定"), this);
    t.place(shootGroup, 6660, 0, 1695, 1935);
    for (int i = 0; i < kClasses; ++i) {
        shootBoxes[i] = new QCheckBox(kClassCaptions[i], shootGroup);
        t.place(shootBoxes[i], 180, kRowTop + kRowStep * i, i == 2 ? 1335 : 1215, kRowHeight);
    }

    okButton = new QPushButton(QStringLiteral("OK"), this);
    t.place(okButton, 1800, 1080, 1155, 435);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::okClicked);
    applyButton = new QPushButton(QStringLiteral("適用"), this);
    t.place(applyButton, 1800, 600, 1155, 435);
    connect(applyButton, &QPushButton::clicked, this, &SettingsDialog::storeAndApply);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    t.place(cancelButton, 1800, 120, 1155, 435);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::showStoredSettings() {
    // Selecting the option runs its handling while the defaults box is still
    // clear; checking the box then shows the chosen mode's defaults in place of the
    // live tables. A mode the dialog has no option for (an edited store) selects none.
    const qint16 mode = effects_.mode();
    if (mode >= effects::Guilty && mode <= effects::Normal) modeButtons[mode]->setChecked(true);
    showTables(effects_.tables());
    useDefaultsBox->setChecked(effects_.useDefaults() != 0);
}

void SettingsDialog::showTables(const effects::EffectTables& tables) {
    for (int i = 0; i < kClasses; ++i) {
        editSoundFiles[i] = tables.soundFiles[i];
        soundBoxes[i]->setChecked(tables.soundFlags[i] != 0);
        shootBoxes[i]->setChecked(tables.shootFlags[i] != 0);
        showPathHint(i);
    }
}

void SettingsDialog::showModeDefaults(qint16 mode) { showTables(effects_.defaultsFor(mode)); }

qint16 SettingsDialog::chosenMode() const {
    // Without a selected option the dialog stands on the current mode.
    return selectedMode.isEmpty() ? effects_.mode() : selectedMode.toShort();
}

void SettingsDialog::selectMode(int index) {
    selectedMode = QString::number(index);
    if (useDefaultsBox->isChecked()) showModeDefaults(qint16(index));
}

void SettingsDialog::useDefaultsToggled() {
    const bool useThem = useDefaultsBox->isChecked();
    soundGroup->setEnabled(!useThem);
    shootGroup->setEnabled(!useThem);
    if (useThem) showModeDefaults(chosenMode());
}

// Plays the path being edited, also one not yet confirmed with OK.
void SettingsDialog::playEditedSound(int index) { sound_.playSound(editSoundFiles[index]); }

void SettingsDialog::browseForSound(int index) {
    const std::optional<QString> chosen = dialogs_.fileDialog(
        this,
        {platform::FileDialogRequest::Open, QStringLiteral("ファイルを開く"), QStringLiteral("WAVファイル|*.wav")});
    if (!chosen) return;  // cancelled: the path stays, silently
    editSoundFiles[index] = *chosen;
    showPathHint(index);
}

void SettingsDialog::storeAndApply() {
    effects::EffectTables tables = effects_.tables();
    for (int i = 0; i < kClasses; ++i) {
        tables.soundFiles[i] = editSoundFiles[i];
        tables.soundFlags[i] = soundBoxes[i]->isChecked() ? 1 : 0;
        tables.shootFlags[i] = shootBoxes[i]->isChecked() ? 1 : 0;
    }
    effects_.setTables(tables);
    settingsFile_.writeEffectTables(tables);
    // Applied even when it is the mode the editor is in: the look comes again, and with
    // the defaults in use, their tables.
    effects_.setUseDefaults(useDefaultsBox->isChecked() ? 1 : 0);
    effects_.setMode(chosenMode());
}

void SettingsDialog::okClicked() {
    storeAndApply();
    accept();
}

void SettingsDialog::showPathHint(int index) {
    // A screen reader hears five "参照..." and five "聞く": the description tells their row.
    QString description = kClassCaptions[index];
    if (!editSoundFiles[index].isEmpty()) description += QLatin1Char(' ') + editSoundFiles[index];
    for (QPushButton* button : {playButtons[index], browseButtons[index]}) {
        button->setToolTip(editSoundFiles[index]);
        button->setAccessibleDescription(description);
    }
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    // No button cancels: Esc must not throw away what the user set up.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace dialogs

#pragma once
// The settings dialog: the mode, whether the mode's default tables are used, and
// per key class the WAV file, whether it plays and whether the character is shot.

#include "effects/effect_settings.h"
#include "platform/services.h"
#include "platform/twips.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace settings {
class SettingsFile;
}

namespace dialogs {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClasses = effects::kKeyClassCount;

    // The dialog edits a copy of the editor's effect settings: only OK and 適用 change
    // them (Cancel and the close box leave them as they are).
    // Laid out in `twips`; its place is the frame's, which `screen` tells.
    SettingsDialog(platform::Dialogs& dialogs, platform::SoundOutput& sound, platform::Screen& screen,
                   platform::Twips twips, settings::SettingsFile& settingsFile, effects::EffectSettings& effects,
                   QWidget* parent);

    // What the dialog is editing.
    QString editSoundFiles[kClasses];
    QString selectedMode;  // the chosen mode as one digit; empty until an option is selected

    // Controls.
    QGroupBox* modeGroup = nullptr;
    QRadioButton* modeButtons[3] = {};
    QPushButton* cancelButton = nullptr;
    QPushButton* applyButton = nullptr;  // 適用
    QPushButton* okButton = nullptr;
    QCheckBox* useDefaultsBox = nullptr;
    QGroupBox* soundGroup = nullptr;
    QCheckBox* soundBoxes[kClasses] = {};
    QPushButton* browseButtons[kClasses] = {};
    QPushButton* playButtons[kClasses] = {};
    QGroupBox* shootGroup = nullptr;
    QCheckBox* shootBoxes[kClasses] = {};

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void showStoredSettings();
    void showTables(const effects::EffectTables& tables);
    void showModeDefaults(qint16 mode);
    void selectMode(int index);
    void useDefaultsToggled();
    void playEditedSound(int index);
    void browseForSound(int index);
    qint16 chosenMode() const;
    void storeAndApply();  // OK without closing; also the 適用 button
    void okClicked();
    void showPathHint(int index);

    platform::Dialogs& dialogs_;
    platform::SoundOutput& sound_;
    const platform::Twips twips_;
    settings::SettingsFile& settingsFile_;
    effects::EffectSettings& effects_;
};

}  // namespace dialogs

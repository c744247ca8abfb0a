#pragma once
// The settings dialog: the mode, whether the mode's default tables are used, and
// per key class the WAV file, whether it plays and whether the character is shot.

#include "effects/effect_tables.h"
#include "platform/services.h"
#include "platform/twips.h"

#include <QDialog>
#include <QString>

#include <functional>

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

    // The tables, mode and use-defaults flag are the editor's live state: the dialog
    // edits a copy, and only OK and 適用 change them (Cancel and the close box leave
    // them as they are). applyMode is the editor's mode-change command, which
    // advances the mode by one.
    SettingsDialog(platform::Services& services, settings::SettingsFile& settingsFile, QWidget* parent,
                   effects::EffectTables& tables, qint16& mode, qint32& useDefaults, std::function<void()> applyMode);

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

    platform::Services& services_;
    platform::Twips twips_;
    settings::SettingsFile& settingsFile_;
    effects::EffectTables& tables_;
    qint16& mode_;
    qint32& useDefaults_;
    std::function<void()> applyMode_;
};

}  // namespace dialogs

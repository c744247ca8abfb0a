#pragma once
// The editor's per-user settings file: every stored key, its default and how it
// is read, and each write the editor makes, in one place. The keys and value
// texts are those earlier versions wrote, so a user's file carries over as it is
// (settings_keys.h says what each romanized key means).

#include "effects/effect_tables.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace platform {
class SettingsStore;
}

namespace settings {

// What the window has before start-up: it stands for what the file does not say.
struct CurrentSettings {
    QString fontFamily;
    double fontSize = 0;
    QString defaultSound;  // the sound of a key class the file names none for
};

// What start-up takes from the file. An empty value leaves the window as it is.
struct StoredSettings {
    std::optional<QSize> rememberedSize;  // the outer size the user asked to keep, twips
    bool wordWrap = false;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;  // points, within the sizes a view can take
    effects::EffectTables effects;
    qint32 soundSwitch = 1;  // the master switch; written back as read
    qint32 useDefaults = 1;  // load the mode's default tables at each mode change
    qint16 mode = 1;         // the mode to start in
};

// What a close that goes ahead writes.
struct ClosingSettings {
    std::optional<QPoint> place;  // none for a maximized window: it keeps the place of its start
    bool wordWrap = false;
    QString fontFamily;
    double fontSize = 0;
    qint16 mode = 0;
    qint32 useDefaults = 0;
};

class SettingsFile {
public:
    explicit SettingsFile(platform::SettingsStore& store) : store_(store) {}

    // The outer frame's last place in twips, `current` where the file has none. Start-up
    // writes the place before it reads the rest: that first write makes a user's file that
    // cannot be read readable again, so the rest is still taken from it.
    QPoint readPlace(const QPoint& current) const;
    StoredSettings read(const CurrentSettings& current) const;

    void writePlace(const QPoint& topLeftTwips);
    // Writes the stored place back as it stands, where there is one: the start's first
    // write, on a platform where the editor does not place its window.
    void keepPlace();
    void writeRememberedSize(const QSize& outerTwips);
    void writeSoundSwitch(qint32 on);
    void writeEffectTables(const effects::EffectTables& tables);
    void writeOnClose(const ClosingSettings& closing);

    // The program that opens files too large for the editor; empty when none was chosen.
    QString helperProgram() const;
    void writeHelperProgram(const QString& path);

private:
    QString readValue(const QString& key, const QString& fallback) const;
    void writeValue(const QString& key, const QString& value);

    platform::SettingsStore& store_;
};

}  // namespace settings

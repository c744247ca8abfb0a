/*
 * Carries settings between the editor's typed structs and the text values of the store. Reading
 * hands the store a fallback text for each key, parses what comes back, and leaves an optional
 * empty when a size, font name or font size is unusable. Writing turns each value into text under
 * the same key that reading uses. Most keys go through readValue and writeValue; the remembered
 * size has a section of its own and goes to the store directly.
 */
#include "settings/settings_file.h"

#include "platform/services.h"
#include "settings/settings_keys.h"
#include "text/settings_text.h"

#include <limits>

namespace settings {
namespace {

// Font sizes a view can take; a stored size outside them keeps the current one.
constexpr double kMinFontSize = 1, kMaxFontSize = 500;

}  // namespace

QString SettingsFile::readValue(const QString& key, const QString& fallback) const {
    return store_.readSetting(keys::Company, keys::Section, key, fallback);
}

void SettingsFile::writeValue(const QString& key, const QString& value) {
    store_.writeSetting(keys::Company, keys::Section, key, value);
}

QPoint SettingsFile::readPlace(const QPoint& current) const {
    using text::numberText;
    // The current coordinate serves twice: as the text for a key the store lacks, and as the
    // number handed to the parser.
    const qint32 top = text::readInt32(readValue(keys::Top, numberText(current.y())), current.y());
    const qint32 left = text::readInt32(readValue(keys::Left, numberText(current.x())), current.x());
    return QPoint(left, top);
}

StoredSettings SettingsFile::read(const CurrentSettings& current) const {
    using text::numberText;
    StoredSettings s;

    // The remembered size; sizes past the 16-bit range (a wide screen) apply too.
    const qint32 width =
        text::readInt32(store_.readSetting(keys::Company, keys::SizeSection, keys::Width, QStringLiteral("-1")), -1);
    // -1 stands for no stored size, so the height is looked up only once a width is there. A width
    // of 9000 with no height, or with a height of 0, leaves rememberedSize empty: half a size is
    // never applied.
    if (width != -1) {
        const qint32 height = text::readInt32(
            store_.readSetting(keys::Company, keys::SizeSection, keys::Height, QStringLiteral("-1")), -1);
        if (height != -1 && width > 0 && height > 0) s.rememberedSize = QSize(width, height);
    }

    s.wordWrap = text::readBoolean(readValue(keys::WordWrap, QStringLiteral("False"))).value_or(false);

    const QString family = readValue(keys::FontName, current.fontFamily);
    // Trimming is only for the test: a name of blanks counts as none, while a usable name is
    // passed on exactly as stored.
    if (!family.trimmed().isEmpty()) s.fontFamily = family;
    const std::optional<double> size = text::wholeNumber(readValue(keys::FontSize, numberText(current.fontSize)));
    // Both limits are allowed: 1 and 500 are taken, 0 and 501 leave fontSize empty.
    if (size && *size >= kMinFontSize && *size <= kMaxFontSize) s.fontSize = *size;

    for (int i = 0; i < effects::kKeyClassCount; ++i) {
        // The class number is appended to the key, so class 0 reads "Narasu0", while the bare
        // "Narasu" read below is the master switch.
        s.effects.soundFlags[i] = text::readInt32(readValue(keys::perClass(keys::Sound, i), QStringLiteral("1")), 1);
        s.effects.soundFiles[i] = readValue(keys::perClass(keys::SoundFile, i), current.defaultSound);
        s.effects.shootFlags[i] = text::readInt32(readValue(keys::perClass(keys::Shoots, i), QStringLiteral("1")), 1);
    }
    s.soundSwitch = text::readInt32(readValue(keys::Sound, QStringLiteral("1")), 1);
    s.useDefaults = text::readInt32(readValue(keys::UseDefaults, QStringLiteral("1")), 1);

    // Earlier versions took the mode one step on from the stored number less one: a
    // stored 3 came round to Guilty, and -32768, which has no number before it, read as
    // the default.
    s.mode = text::readInt16(readValue(keys::Mode, QStringLiteral("1")), 1);
    if (s.mode == std::numeric_limits<qint16>::min()) s.mode = 1;
    if (s.mode == 3) s.mode = 0;
    return s;
}

void SettingsFile::writePlace(const QPoint& topLeftTwips) {
    writeValue(keys::Top, text::numberText(topLeftTwips.y()));
    writeValue(keys::Left, text::numberText(topLeftTwips.x()));
}

void SettingsFile::keepPlace() {
    // Each key stands alone: an absent one is not created, and the text goes back unparsed, so the
    // stored value does not change.
    for (const QString& key : {keys::Top, keys::Left}) {
        const QString stored = readValue(key, QString());
        if (!stored.isEmpty()) writeValue(key, stored);
    }
}

void SettingsFile::writeRememberedSize(const QSize& outerTwips) {
    // Width and height must both be written, in this section, because read() drops a size that
    // lacks either.
    store_.writeSetting(keys::Company, keys::SizeSection, keys::Width, text::numberText(outerTwips.width()));
    store_.writeSetting(keys::Company, keys::SizeSection, keys::Height, text::numberText(outerTwips.height()));
}

// writeOnClose leaves the master switch and the effect tables out; they reach the store through
// this method and the next.
void SettingsFile::writeSoundSwitch(qint32 on) { writeValue(keys::Sound, text::numberText(on)); }

void SettingsFile::writeEffectTables(const effects::EffectTables& tables) {
    // Uses the same keys and class range as the loop in read(), so the two must change together.
    for (int i = 0; i < effects::kKeyClassCount; ++i) {
        writeValue(keys::perClass(keys::Sound, i), text::numberText(tables.soundFlags[i]));
        writeValue(keys::perClass(keys::SoundFile, i), tables.soundFiles[i]);
        writeValue(keys::perClass(keys::Shoots, i), text::numberText(tables.shootFlags[i]));
    }
}

void SettingsFile::writeOnClose(const ClosingSettings& closing) {
    // Without a place, Top and Left are not touched and the next start reads the values already
    // stored.
    if (closing.place) writePlace(*closing.place);
    writeValue(keys::WordWrap, text::booleanText(closing.wordWrap));
    writeValue(keys::FontName, closing.fontFamily);
    writeValue(keys::FontSize, text::numberText(closing.fontSize));
    writeValue(keys::Mode, text::numberText(closing.mode));
    writeValue(keys::UseDefaults, text::numberText(closing.useDefaults));
}

QString SettingsFile::helperProgram() const { return readValue(keys::LargeFileHelper, QString()); }

// An empty path reads back the same as no program chosen.
void SettingsFile::writeHelperProgram(const QString& path) { writeValue(keys::LargeFileHelper, path); }

}  // namespace settings

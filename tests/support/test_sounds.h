#pragma once
// Sounds for the sound tests: WAV files written on the spot, and the settings that make
// them the editor's letter sound.

#include "platform/qt_services.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace testing {

// A 16-bit PCM WAV of these samples at `rate`, each sample on every one of `channels`.
inline QByteArray wavBytes(const std::vector<qint16>& samples, int rate, int channels) {
    const quint32 dataBytes = quint32(samples.size() * 2 * size_t(channels));
    QByteArray bytes;
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) bytes.append(char(v >> (8 * i)));
    };
    auto put16 = [&](quint16 v) {
        bytes.append(char(v));
        bytes.append(char(v >> 8));
    };
    bytes += "RIFF";
    put32(36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * 2 * channels));  // bytes per second
    put16(quint16(2 * channels));         // bytes per frame
    put16(16);
    bytes += "data";
    put32(dataBytes);
    for (qint16 s : samples)
        for (int c = 0; c < channels; ++c) put16(quint16(s));
    return bytes;
}

// Guilty mode with the editor's own table, whose letters sound `path`.
inline void useLetterSound(platform::QtServices& services, const QString& path) {
    const QString app = QStringLiteral("KazahanaSoft"), section = QStringLiteral("Tamayura");
    services.writeSetting(app, section, QStringLiteral("Mode"), QStringLiteral("0"));
    services.writeSetting(app, section, QStringLiteral("UseDefoult"), QStringLiteral("0"));
    services.writeSetting(app, section, QStringLiteral("NarasuName4"), path);
}

}  // namespace testing

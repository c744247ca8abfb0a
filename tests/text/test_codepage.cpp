/*
 * Checks the conversion between QString and the bytes of a Japanese double-byte code page, along
 * with two helpers that work on one character. Most tests are table driven: a slot ending in _data
 * fills rows, and the slot of the same name runs once for each row. The tables cover text that
 * survives both directions, text that has no encoding and turns into "?", and the code and the
 * UTF-16 length of a character. Two tests loop over bytes directly, for the ASCII range and for
 * malformed input.
 */
#include "text/codepage.h"

#include <QtTest>

using namespace text;

// Qt Test finds the tests by slot name, and QFETCH finds a column by its name and type, so a
// rename must be made in both slots of a pair.
class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void knownCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("hiragana a") << QStringLiteral("あ") << QByteArray("\x82\xA0");
        QTest::newRow("wave dash is the full-width tilde") << QStringLiteral("\uFF5E") << QByteArray("\x81\x60");
        QTest::newRow("NEC row circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
        QTest::newRow("half-width katakana") << QStringLiteral("ｱ") << QByteArray("\xB1");
        QTest::newRow("ascii with CR LF") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
        // The code page holds this numeral twice, at 0xEEEF and at 0xFA40; the row pins the
        // encoder to the second.
        QTest::newRow("IBM row") << QStringLiteral("ⅰ") << QByteArray("\xFA\x40");
    }
    // Each row is checked in both directions, so only characters that survive the round trip
    // belong in its table.
    void knownCharacters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCodePage(text), bytes);
        QCOMPARE(fromCodePage(bytes), text);
    }

    // Every byte below 0x80 is its own character both ways, as on Windows: ICU's
    // table would swap 0x1A, 0x1C and 0x7F.
    void asciiStandsForItself() {
        for (int b = 0; b < 0x80; ++b) {
            // The size-and-fill constructor gives one byte even for b = 0, where a C string would
            // come out empty.
            const QByteArray byte(1, char(b));
            QCOMPARE(fromCodePage(byte), QString(QChar(b)));
            QCOMPARE(toCodePage(QString(QChar(b))), byte);
        }
        // Places the three control codes around a double-byte character: six bytes decode to five
        // characters and must encode back to the same six.
        const QByteArray mixed("a\x1A\x82\xA0\x7F\x1C");
        QCOMPARE(fromCodePage(mixed), QStringLiteral("a\x1Aあ\x7F\x1C"));
        QCOMPARE(toCodePage(fromCodePage(mixed)), mixed);
    }

    // The position of the first character that became "?" is what a save asks about.
    void unencodableBecomesQuestionMark_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("first");
        QTest::newRow("emoji, a surrogate pair, is one ?") << QStringLiteral("a\U0001F600b") << QByteArray("a?b") << 1;
        QTest::newRow("hangul") << QStringLiteral("한") << QByteArray("?") << 0;
        QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb") << QByteArray("a?b") << 1;
        QTest::newRow("variation selector") << QStringLiteral("\u2764\uFE0F") << QByteArray("??") << 0;
        QTest::newRow("byte order mark") << QStringLiteral("\uFEFFa") << QByteArray("?a") << 0;
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QLatin1Char('a') << QByteArray("?a") << 0;
        // The position counts UTF-16 units, not bytes: あ, い, CR, LF and う take 0 to 4, so the
        // surrogate pair starts at 5. The pair and é give one "?" each.
        QTest::newRow("after double-byte characters and a line")
            << QStringLiteral("あい\r\nう\U00020BB7é") << QByteArray("\x82\xA0\x82\xA2\r\n\x82\xA4??") << 5;
        QTest::newRow("far into a long text")
            << QString(30000, QLatin1Char('a')) + QStringLiteral("한") << QByteArray(30000, 'a') + '?' << 30000;
        // Gives the same bytes as the emoji row; only the position, -1 for nothing replaced, tells
        // the two apart.
        QTest::newRow("a question mark of its own") << QStringLiteral("a?b") << QByteArray("a?b") << -1;
    }
    void unencodableBecomesQuestionMark() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, first);
        QCOMPARE(toCodePage(text), bytes);
        const Encoded encoded = encodeToCodePage(text);
        QCOMPARE(encoded.bytes, bytes);
        QCOMPARE(encoded.firstUnencodable, qsizetype(first));
    }

    void invalidBytesDoNotDecodeToThemselves() {
        // A lone lead byte at the end and a bad trail byte must not decode to text that saves back the same.
        for (const QByteArray& bad : {QByteArray("a\x82"), QByteArray("\x80"), QByteArray("\x82\x20")})
            QVERIFY2(toCodePage(fromCodePage(bad)) != bad, bad.toHex().constData());
    }

    void characterCodes_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("code");
        QTest::newRow("a") << QStringLiteral("a") << 97;
        QTest::newRow("backspace") << QStringLiteral("\b") << 8;
        QTest::newRow("half-width katakana is single-byte") << QStringLiteral("ｱ") << 0xB1;
        // A double-byte code is expected as a signed 16-bit value: 0x82A0 is 33440, which becomes
        // 33440 - 65536 = -32096. Single-byte codes stay positive, as 0xB1 = 177 does.
        QTest::newRow("hiragana") << QStringLiteral("あ") << int(qint16(0x82A0));
        QTest::newRow("full-width space") << QStringLiteral("\u3000") << int(qint16(0x8140));
        QTest::newRow("an emoji is ?, one byte") << QStringLiteral("\U0001F600") << 63;
        QTest::newRow("a zero-width space is ?, one byte") << QStringLiteral("\u200B") << 63;
        QTest::newRow("é is ?, one byte") << QStringLiteral("\u00E9") << 63;
        QTest::newRow("a question mark is itself") << QStringLiteral("?") << 63;
    }
    void characterCodes() {
        QFETCH(QString, character);
        QFETCH(int, code);
        QCOMPARE(int(characterCode(character)), code);
    }

    // Also when the file is rewritten after it was opened: count and read see the file as opened.
    void characterLengths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600a") << 2;
        QTest::newRow("letter") << QStringLiteral("ab") << 1;
        QTest::newRow("lone high surrogate before a letter") << QString(QChar(0xD83D)) + QLatin1Char('a') << 1;
        // Two units count as one character only when a high surrogate is followed by a low one;
        // 0xDA31 is high, so the first stands alone.
        QTest::newRow("two high surrogates") << QString(QChar(0xDA31)) + QChar(0xDA31) << 1;
        QTest::newRow("lone high surrogate at the end") << QString(QChar(0xD83D)) << 1;
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + QChar(0xDE00) << 1;
    }
    void characterLengths() {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(characterLength(text, 0), qsizetype(length));
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"

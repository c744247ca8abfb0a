/*
 * Checks how settings text turns into numbers and booleans and how values are written back.
 * Lenient readers take a number from the start of the text or fall back to a given value, while
 * strict ones return an empty optional. Table-driven slots pair with a _data slot, and the last
 * slot joins writing to reading with a round trip.
 */
#include "text/settings_text.h"

#include <QtTest>

using namespace text;

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    void leadingNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "2250" << 2250.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("fraction") << "10.5" << 10.5;
        QTest::newRow("leading spaces") << "  42" << 42.0;
        QTest::newRow("trailing text") << "12abc" << 12.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // An e without digits is not part of the number, so parsing stops after the 7.
        QTest::newRow("dangling exponent") << "7e" << 7.0;
        QTest::newRow("text") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("lone sign") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("overflowing exponent") << "1e999" << 0.0;
    }
    void leadingNumber() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The qualifier is needed because the slot has the same name and would hide the function.
        // The local variable text does not interfere, since lookup before :: ignores variables.
        QCOMPARE(text::leadingNumber(text), value);
    }

    // The expected -7 is the fallback passed by the slot, so it marks a value out of range. Text
    // without a number gives 0 instead.
    void wholeNumbersRoundHalfToEvenAndStayInRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("int16");
        QTest::addColumn<qint64>("int32");
        QTest::newRow("half down to even") << "2.5" << 2 << qint64(2);
        QTest::newRow("half up to even") << "3.5" << 4 << qint64(4);
        QTest::newRow("negative half") << "-2.5" << -2 << qint64(-2);
        QTest::newRow("just over half") << "2.51" << 3 << qint64(3);
        QTest::newRow("16-bit overflow") << "99999" << -7 << qint64(99999);
        QTest::newRow("32-bit overflow") << "3000000000" << -7 << qint64(-7);
        QTest::newRow("16-bit edge") << "32767" << 32767 << qint64(32767);
        // Rounding comes before the range check: 32767.5 goes to the even 32768, which is too big
        // for 16 bits but fits in 32.
        QTest::newRow("rounds past the edge") << "32767.5" << -7 << qint64(32768);
        QTest::newRow("no number") << "maybe" << 0 << qint64(0);
    }
    void wholeNumbersRoundHalfToEvenAndStayInRange() {
        QFETCH(QString, text);
        QFETCH(int, int16);
        QFETCH(qint64, int32);
        QCOMPARE(int(readInt16(text, -7)), int16);
        QCOMPARE(qint64(readInt32(text, -7)), int32);
    }

    // Whole refers to the text, not the value: fractions and outer spaces pass, but trailing
    // letters do not.
    void wholeNumberMustBeTheWholeText() {
        QCOMPARE(wholeNumber(QStringLiteral("9")), std::optional<double>(9));
        QCOMPARE(wholeNumber(QStringLiteral(" 10.5 ")), std::optional<double>(10.5));
        QVERIFY(!wholeNumber(QStringLiteral("9pt")));
        QVERIFY(!wholeNumber(QString()));
        QVERIFY(!wholeNumber(QStringLiteral("abc")));
    }

    void booleans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // -1: not a boolean
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("lower case") << "true" << 1;
        QTest::newRow("number") << "-1" << 1;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("maybe") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void booleans() {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<bool> b = readBoolean(text);
        // Folds the optional into one int so that the table can express all three outcomes.
        QCOMPARE(b ? int(*b) : -1, value);
    }

    // The round trip compares optionals with ==, so it is exact, unlike QCOMPARE on plain doubles.
    // For example, 0.1 + 0.2 cut to 15 digits would read back as 0.3, a different double.
    void numbersWriteAsPlainDecimalText() {
        QCOMPARE(numberText(2250), QStringLiteral("2250"));
        QCOMPARE(numberText(10.5), QStringLiteral("10.5"));
        QCOMPARE(numberText(-1), QStringLiteral("-1"));
        QCOMPARE(numberText(27.75), QStringLiteral("27.75"));
        // Whatever was read writes back as text that reads as the same value.
        for (double v : {3.3333333333333333e+23, 10.123456789012345, 1234567890123456.0, 0.1 + 0.2})
            QCOMPARE(wholeNumber(numberText(v)), std::optional<double>(v));
        QCOMPARE(booleanText(true), QStringLiteral("True"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsText)
#include "test_settings_text.moc"

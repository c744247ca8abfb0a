/*
 * Checks the mapping between a path's raw bytes and the string held for it. The held string has to
 * give back the exact bytes even where its displayed form shows replacement characters. Fixed rows
 * cover chosen encodings, and a random test covers arbitrary mixtures.
 */
#include "platform/native_path.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace platform;

class TestNativePath : public QObject {
    Q_OBJECT
private slots:
    void namesGoBackToTheirBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("/home/u/日本語 メモ.txt") << QStringLiteral("/home/u/日本語 メモ.txt");
        QTest::newRow("Shift_JIS name in a UTF-8 folder")
            << QByteArray("/home/u/日本/\x83\x81\x83\x82.txt") << QStringLiteral("/home/u/日本/メモ.txt");
        QTest::newRow("bytes that are neither") << QByteArray("/tmp/a\xFF\xFE") << QStringLiteral("/tmp/a\uFFFD\uFFFD");
        // C0 AF is the overlong form of a slash; taken as Shift_JIS, each byte is one half-width
        // katakana.
        QTest::newRow("an overlong form is no UTF-8 (but Shift_JIS)")
            << QByteArray("/tmp/\xC0\xAF") << QStringLiteral("/tmp/\uFF80\uFF6F");
        QTest::newRow("beyond U+FFFF") << QByteArray("/tmp/\xF1\xAE\xB2\xA7\xF0\x9F\x98\x80")
                                       << QString::fromUtf8("/tmp/\xF1\xAE\xB2\xA7\xF0\x9F\x98\x80");
        // ED A0 80 would encode U+D800; the display shows one replacement character for each of
        // the three bytes.
        QTest::newRow("a UTF-8 surrogate is no UTF-8")
            << QByteArray("/tmp/\xED\xA0\x80") << QStringLiteral("/tmp/\uFFFD\uFFFD\uFFFD");
    }
    void namesGoBackToTheirBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString held = pathFromNative(bytes);
        QCOMPARE(nativePath(held), bytes);
        QCOMPARE(displayPath(held), shown);
    }

    void anyBytesGoBack() {
        // The fixed seed repeats the same byte strings on each run, so a failure can be
        // reproduced.
        QRandomGenerator random(21);
        for (int round = 0; round < 2000; ++round) {
            // The upper bound is exclusive, so lengths run from 1 to 23.
            QByteArray bytes(int(random.bounded(1, 24)), Qt::Uninitialized);
            for (char& b : bytes) b = char(random.bounded(256));
            // A POSIX path cannot contain a NUL byte.
            bytes.replace('\0', 'x');
            QCOMPARE(nativePath(pathFromNative(bytes)), bytes);
        }
    }
};

QTEST_APPLESS_MAIN(TestNativePath)
#include "test_native_path.moc"

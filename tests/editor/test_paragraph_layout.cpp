/*
 * Checks a paragraph layout that shapes its text in pieces against Qt's QTextLayout given the
 * whole paragraph at once. Both get the same font, text and width, and their line starts, caret
 * places and drawn pixels are compared. Edits are checked a second way: a layout changed in place
 * must match a new one built from the resulting text. The texts are repeated until they are long,
 * so that they run over several pieces, where a join could show. Each layout gets its font before
 * its text.
 */
#include "editor/paragraph_layout.h"
#include "support/failure_pictures.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QtTest>

using editor::ParagraphLayout;

namespace {

QFont testFont() {
    QFont f(QStringLiteral("IPAGothic"));
    // A size in pixels, not points, keeps the glyph widths, and with them the line breaks,
    // independent of the screen's resolution.
    f.setPixelSize(16);
    return f;
}

// The lines Qt itself makes of the text, in one layout of the whole paragraph.
QList<qsizetype> qtLineStarts(const QString& text, std::optional<qreal> width) {
    QTextLayout layout(text, testFont());
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<qsizetype> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), because it decides how many
        // characters this line takes and so where the next one starts. Without wrapping, 1e7 is
        // wide enough to hold the whole paragraph.
        line.setLineWidth(width.value_or(1e7));
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

QList<qsizetype> lineStarts(const ParagraphLayout& p) {
    QList<qsizetype> starts;
    for (int i = 0; i < p.lineCount(); ++i) starts << p.line(i).start;
    return starts;
}

QString repeated(const QString& s, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// 62 characters repeated 60 times, 3720 in all.
const QString kProse = repeated(QStringLiteral("The quick brown fox jumps over the lazy dog, again and again. "), 60);
const QString kJapanese =
    repeated(QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"), 60);
// One repetition is 53 characters with its tab at index 46, so tabs and double spaces recur all
// along the text.
const QString kMixed = repeated(QStringLiteral("Shift_JIS の文書、ＡＢＣ１２３ and ｶﾀｶﾅ with spaces  and\ttabs. "), 40);
// With no space to break at, wrapping has to fall back on breaking inside the word.
const QString kOneWord = QString(1500, QLatin1Char('x'));

}  // namespace

// QtTest runs a slot once for each row that the slot of the same name ending in _data adds, and
// QFETCH reads the row's columns by name and type.
class TestParagraphLayout : public QObject {
    Q_OBJECT
private slots:
    // Lines break where Qt's own layout of the whole paragraph breaks them.
    // clang-format off
    void breaksLinesAsQtDoes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");  // 0: no wrap
        for (const qreal width : {0.0, 150.0, 368.0, 1000.0}) {
            const QByteArray w = QByteArray::number(width);
            QTest::newRow("prose " + w) << kProse << width;
            QTest::newRow("Japanese " + w) << kJapanese << width;
            QTest::newRow("mixed, tabs " + w) << kMixed << width;
            QTest::newRow("one long word " + w) << kOneWord << width;
        }
        QTest::newRow("empty") << QString() << 368.0;
        QTest::newRow("spaces only") << QString(600, QLatin1Char(' ')) << 150.0;
    }
    // clang-format on
    void breaksLinesAsQtDoes() {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        const std::optional<qreal> wrap = width > 0 ? std::optional<qreal>(width) : std::nullopt;
        ParagraphLayout p;
        p.setFont(testFont());
        p.setWrapWidth(wrap);
        p.setText(text);
        // Guards the test itself: a text of two piece lengths or more must really be split into
        // more than two pieces, or the comparison below would say nothing about joins. Shorter
        // texts, such as the empty one, pass.
        QVERIFY(text.size() < ParagraphLayout::kPieceLength * 2 || p.pieceCount() > 2);
        QCOMPARE(lineStarts(p), qtLineStarts(text, wrap));
    }

    // A caret's x and a click's position agree with Qt's layout of the whole line.
    void caretPlacesAsQtDoes() {
        const QString text = kMixed.left(900);
        ParagraphLayout p;
        p.setFont(testFont());
        p.setText(text);
        QTextLayout whole(text, testFont());
        whole.beginLayout();
        QTextLine line = whole.createLine();
        line.setLineWidth(1e7);
        whole.endLayout();
        // Steps of 7 share no factor with the text's period of 53, so the positions fall on ever
        // different characters of the repeated sentence.
        for (qsizetype pos = 0; pos <= text.size(); pos += 7) {
            QVERIFY2(qAbs(p.xForPosition(pos) - line.cursorToX(int(pos))) < 0.5, qPrintable(QString::number(pos)));
            // A click 0.2 pixels right of a caret place is still nearer to it than to the next
            // one, so it must give the same position back.
            QCOMPARE(p.positionAt(0, p.xForPosition(pos) + 0.2), pos);
        }
        // Clicks beyond either end of the line are held to its first and last positions.
        QCOMPARE(p.positionAt(0, -50), qsizetype(0));
        QCOMPARE(p.positionAt(0, 1e6), text.size());
    }

    // An edit shapes again only the pieces it touches, and leaves the paragraph laid
    // out exactly as a fresh layout of the new text would be.
    void anEditShapesOnlyWhatItTouches() {
        QString text = repeated(kMixed, 6).left(16000);
        ParagraphLayout p;
        p.setFont(testFont());
        p.setWrapWidth(368);
        p.setText(text);
        // The fixed seed gives the same edits on each run, so a failing edit number can be
        // reproduced.
        QRandomGenerator random(7);
        const QStringList typed{QStringLiteral("a"),
                                QStringLiteral("あ"),
                                QStringLiteral(" "),
                                QStringLiteral("\t"),
                                QStringLiteral("漢字かな交じり"),
                                kProse.left(700),
                                QString()};
        for (int edit = 0; edit < 60; ++edit) {
            // Every third edit appends at the end; bounded() excludes its limit, hence the + 1 to
            // let the others land there too. The cycles of 3, 5 and 7 share no factor, so no
            // combination recurs within 60 edits. Edit 34, for example, takes up to 30 characters
            // from a random place and adds nothing, as 34 % 5 is 4 and 34 % 7 is 6.
            const qsizetype from = edit % 3 == 0 ? text.size() : qsizetype(random.bounded(int(text.size() + 1)));
            const qsizetype removed = edit % 5 == 4 ? qMin<qsizetype>(30, text.size() - from) : 0;
            const QString added = typed[edit % typed.size()];
            text.replace(from, removed, added);
            // The counter runs on over the layout's life, so the difference is what one edit cost.
            // The limit of two pieces is held for insertions of at most one character, also when
            // up to 30 are removed with them.
            const int shapedBefore = p.piecesShaped();
            p.replace(from, removed, added);
            if (added.size() <= 1) QVERIFY2(p.piecesShaped() - shapedBefore <= 2, qPrintable(QString::number(edit)));
            QCOMPARE(p.text(), text);

            ParagraphLayout fresh;
            fresh.setFont(testFont());
            fresh.setWrapWidth(368);
            fresh.setText(text);
            QCOMPARE(lineStarts(p), lineStarts(fresh));
            for (int i = 0; i < p.lineCount(); i += 17) QCOMPARE(p.line(i).width, fresh.line(i).width);
        }
    }

    // An edit at a line's start can let words move up to the line before: a space typed
    // into the line's first word, or the word cut shorter.
    // clang-format off
    void anEditAtALinesStartReflowsTheLineBefore_data() {
        QTest::addColumn<int>("offset");  // from the line's start
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("added");
        QTest::newRow("a space into the first word") << 2 << 0 << " ";
        QTest::newRow("the first word cut shorter") << 0 << 3 << "";
        // Six characters are exactly "quick " with its space; where a line starts with "the lazy",
        // they are "the la", and the rest of the second word stays.
        QTest::newRow("the line's first word taken away") << 0 << 6 << "";
    }
    // clang-format on
    void anEditAtALinesStartReflowsTheLineBefore() {
        QFETCH(int, offset);
        QFETCH(int, removed);
        QFETCH(QString, added);
        for (int lineIndex = 1; lineIndex < 12; ++lineIndex) {
            ParagraphLayout p;
            p.setFont(testFont());
            p.setWrapWidth(150);
            p.setText(kProse.left(1200));
            const qsizetype at = p.line(lineIndex).start + offset;
            p.replace(at, removed, added);
            ParagraphLayout fresh;
            fresh.setFont(testFont());
            fresh.setWrapWidth(150);
            // The reference takes its text from the edited layout, so this compares the line
            // breaks alone; the text after an edit is checked in anEditShapesOnlyWhatItTouches.
            fresh.setText(p.text());
            QCOMPARE(lineStarts(p), lineStarts(fresh));
        }
    }

    // Drawn, a paragraph in pieces looks as the whole of it drawn by Qt, selection and
    // all, also on a screen of twice the pixels.
    // clang-format off
    void drawsAsQtDraws_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<int>("scale");
        QTest::newRow("Japanese") << kJapanese.left(700) << 0 << 0 << 1;
        QTest::newRow("prose, a selection across pieces") << kProse.left(700) << 200 << 150 << 1;
        // Characters 40 to 69 are selected, which takes in the tab at 46.
        QTest::newRow("tabs, a selection over one") << kMixed.left(700) << 40 << 30 << 1;
        QTest::newRow("Japanese, HiDPI") << kJapanese.left(700) << 0 << 0 << 2;
        QTest::newRow("prose, a selection, HiDPI") << kProse.left(700) << 200 << 150 << 2;
    }
    // clang-format on
    void drawsAsQtDraws() {
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(int, scale);
        QList<QTextLayout::FormatRange> selections;
        if (selectionLength > 0) {
            QTextCharFormat selected;
            selected.setBackground(Qt::darkBlue);
            selected.setForeground(Qt::white);
            selections.append({selectionStart, selectionLength, selected});
        }
        ParagraphLayout p;
        p.setFont(testFont());
        p.setWrapWidth(300);
        p.setText(text);
        // The size is in device pixels: at scale 2 the images are 640 by 800, and the pixel ratio
        // set below keeps the painting coordinates at 320 by 400.
        QImage ours(320 * scale, 400 * scale, QImage::Format_RGB32), qts(ours.size(), QImage::Format_RGB32);
        ours.setDevicePixelRatio(scale);
        qts.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, which would differ between the two wherever nothing
        // is drawn.
        ours.fill(Qt::white);
        qts.fill(Qt::white);
        {
            QPainter painter(&ours);
            // The reference below holds just ten lines, so the area to draw ends at the bottom of
            // the tenth; an eleventh line drawn here would make the pictures differ.
            qreal tenLines = 0;
            for (int n = 0; n < 10; ++n) tenLines += p.line(n).height();
            p.draw(&painter, QPointF(0, 0), QRectF(0, 0, 320, tenLines), selections);
        }
        {
            QTextLayout whole(text, testFont());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            whole.setTextOption(option);
            whole.beginLayout();
            qreal y = 0;
            for (int n = 0; n < 10; ++n) {
                QTextLine line = whole.createLine();
                // Set before height() is read, so that the leading counts in the distance to the
                // next line.
                line.setLeadingIncluded(true);
                line.setLineWidth(300);
                // QTextLayout does not stack its lines: without a position of its own, each would
                // be drawn at the top.
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            whole.endLayout();
            QPainter painter(&qts);
            whole.draw(&painter, QPointF(0, 0), selections);
        }
        // The comparison is exact, with no tolerance for antialiasing; on a difference both
        // pictures are kept and the message tells where.
        if (ours != qts)
            QFAIL(qPrintable(QStringLiteral("the pieces draw otherwise than the whole paragraph (%1)")
                                 .arg(testing::keepPictures(
                                     {{QStringLiteral("ours.png"), ours}, {QStringLiteral("qts.png"), qts}}))));
    }
};

// Creates the application object before the tests run, which fonts need; testFont() is therefore
// called from the tests and not from the constants above.
QTEST_MAIN(TestParagraphLayout)
#include "test_paragraph_layout.moc"

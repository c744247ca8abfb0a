/*
 * Opens the real about box, sends it mouse and key input, and checks its labels, link frames and
 * fonts and what it asked of the scripted services. showVersion blocks until the box closes, so
 * Box::whileShown runs each test's checks from a timer inside that call. The box is gone once
 * whileShown returns, so a result needed later is copied to a local variable in the body. A failed
 * QCOMPARE in a body leaves only that body, and the closing code after it still runs.
 */
#include "dialogs/about_box.h"
#include "support/scripted_services.h"
#include "version.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

using testing::ScriptedServices;
using Line = dialogs::AboutBox::Line;
using platform::MessageButtons;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);

// Mouse input as the window system delivers it: the widget under the pointer
// gets it, and the one a button was pressed on keeps it until the release.
QPoint inWindow(QWidget* w, QPoint p = QPoint()) {
    // A null point, which is also (0, 0), stands for the centre: (49, 9) in a widget of 100 x 20.
    // The exact top left corner therefore can't be asked for.
    if (p.isNull()) p = w->rect().center();
    // Goes through screen coordinates because the widget may sit several parents deep.
    // windowHandle() is null until the native window exists, so the box must have been shown.
    return w->window()->windowHandle()->mapFromGlobal(w->mapToGlobal(p));
}
// Sending the move to the window and not to the widget lets Qt work out which widget is left and
// which is entered, and the hover tests depend on that.
void moveOnto(QWidget* w, QPoint p = QPoint()) { QTest::mouseMove(w->window()->windowHandle(), inWindow(w, p)); }
void press(QWidget* w, Qt::MouseButton b) { QTest::mousePress(w->window()->windowHandle(), b, {}, inWindow(w)); }
// Here w is only the place of the release. After a press on another widget, that other widget gets
// the event.
void releaseOver(QWidget* w, Qt::MouseButton b) {
    QTest::mouseRelease(w->window()->windowHandle(), b, {}, inWindow(w));
}

using LinkFrame = dialogs::AboutBox::LinkFrame;

// "x" shown, "-" hidden, for the top, left, bottom and right lines.
QString shown(const LinkFrame& frame) {
    QString out;
    for (const Line* l : frame.lines()) out += l->isHidden() ? QLatin1Char('-') : QLatin1Char('x');
    return out;
}
// "w" white, "g" grey, for the top, left, bottom and right lines.
QString colours(const LinkFrame& frame) {
    QString out;
    // Any third colour becomes "?", so it shows up in the failure message and can't pass for white
    // or grey.
    for (const Line* l : frame.lines())
        out += l->color() == kWhite ? QLatin1Char('w') : l->color() == kGrey ? QLatin1Char('g') : QLatin1Char('?');
    return out;
}

// Keeps the services and the owner alive for as long as the box needs them. The QPointer turns
// null when the box is deleted, which is how destroyed gets its value.
struct Box {
    ScriptedServices services;
    QWidget owner;
    QPointer<dialogs::AboutBox> box;
    bool destroyed = false;

    Box() {
        // Plain red is easy to recognise after scaling. Only the owner is given this icon, yet the
        // box is expected to show it.
        QPixmap picture(32, 32);
        picture.fill(Qt::red);
        owner.setWindowIcon(QIcon(picture));
    }
    // Runs `body` while showVersion holds the box open, then closes it if the
    // body did not; showVersion returns only when the box has closed.
    void whileShown(const std::function<void(dialogs::AboutBox&)>& body) {
        box = new dialogs::AboutBox(services, services, services, services.twips(), &owner);
        // A copy for the timer's function, since the body may close the box and the pointer has to
        // turn null if that deletes it.
        QPointer<dialogs::AboutBox> guard = box;
        // With a delay of 0 this fires as soon as showVersion runs its event loop. Capturing body
        // by reference works because whileShown is still waiting in showVersion then.
        QTimer::singleShot(0, box, [&body, guard] {
            if (QTest::qWaitForWindowExposed(guard.data())) {
                // Start from the bare box: a move to where the pointer already is brings no event.
                QTest::mouseMove(guard->windowHandle(), QPoint(2, 2));
                body(*guard);
            }
            // Without this a body that leaves the box open would block the test for good. Both
            // checks are needed because the body may have closed the box already.
            if (guard && guard->isVisible()) guard->reject();
        });
        box->showVersion(QStringLiteral("Tamayura"));
        destroyed = box.isNull();
    }
};

}  // namespace

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void showsTheTitleAndVersionCentred() {
        Box b;
        b.whileShown([&](dialogs::AboutBox& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
            QCOMPARE(box.titleLabel->text(), QStringLiteral("Tamayura"));
            QCOMPARE(box.versionLabel->text(), QStringLiteral("Version ") + QLatin1String(kVersionText));
            QCOMPARE(box.mailLink->text(), dialogs::kAuthorMail);
            QCOMPARE(box.icqLabel->text(), QStringLiteral("ICQ : ") + dialogs::kAuthorIcq);
            // The box's own icon, stretched over the picture's place.
            QCOMPARE(box.iconLabel->pixmap().size(), QSize(96, 96));
            QCOMPARE(box.iconLabel->pixmap().toImage().pixelColor(48, 48), QColor(Qt::red));
            // Centred on the screen, and the title and version line centred in the box.
            const QPoint screenCentre(1024 / 2, 768 / 2);
            // manhattanLength() adds the offset across and the offset down, so 2 pixels each way
            // still pass. That leaves room for rounding to whole pixels.
            QVERIFY((box.frameGeometry().center() - screenCentre).manhattanLength() <= 4);
            const QRectF frame = box.iconBox->geometry();
            for (QLabel* l : {box.titleLabel, box.versionLabel}) {
                // geometry() counts from the parent's corner, so this comparison holds only while
                // the labels and iconBox have the same parent.
                QVERIFY(qAbs(QRectF(l->geometry()).center().x() - frame.center().x()) <= 1);
                // The text must also fit, since a label too narrow for its text would cut it off
                // and still be centred.
                QVERIFY(l->fontMetrics().horizontalAdvance(l->text()) <= l->width());
            }
            // Four dashes for each link: no frame line shows before the pointer has been on a
            // link.
            QCOMPARE(shown(box.mailLinkFrame) + shown(box.webLinkFrame), QStringLiteral("--------"));
            QVERIFY(!box.webLink->font().bold() && !box.mailLink->font().bold());
        });
        QVERIFY(b.destroyed);
    }

    // clang-format off
    void hover_data() {
        QTest::addColumn<QStringList>("path");  // the controls the pointer moves over, in order
        QTest::addColumn<QString>("line2");     // webLink's frame lines shown
        QTest::addColumn<QString>("line1");     // mailLink's
        // bold1 is webLink's and bold2 mailLink's, the other way round from line2 and line1.
        QTest::addColumn<bool>("bold1");
        QTest::addColumn<bool>("bold2");
        QTest::newRow("onto the web link") << QStringList{"webLink"} << "xxxx" << "----" << true << false;
        // No other control is crossed on the way, so entering one link has to end in the first one
        // being put back.
        QTest::newRow("web link straight onto mail link") << QStringList{"webLink", "mailLink"} << "----" << "xxxx" << false << true;
        QTest::newRow("mail link back onto web link") << QStringList{"mailLink", "webLink"} << "xxxx" << "----" << true << false;
        QTest::newRow("link onto OK") << QStringList{"webLink", "okButton"} << "----" << "----" << false << false;
        QTest::newRow("link onto the icon") << QStringList{"mailLink", "iconLabel"} << "----" << "----" << false << false;
        QTest::newRow("link onto the version") << QStringList{"webLink", "versionLabel"} << "----" << "----" << false << false;
        QTest::newRow("link onto ICQ") << QStringList{"mailLink", "icqLabel"} << "----" << "----" << false << false;
        // Here the pointer is on the box itself and on no child, so leaving a link must be noticed
        // there too.
        QTest::newRow("link onto the bare box") << QStringList{"webLink", "edge"} << "----" << "----" << false << false;
        // The frame's lines lie over the link's edge. A pointer on one must still count as on the
        // link, or the highlight would go out at the border.
        QTest::newRow("onto a frame line") << QStringList{"webLink", "mailLinkTop"} << "----" << "xxxx" << false << true;
    }
    // clang-format on
    void hover() {
        QFETCH(QStringList, path);
        QFETCH(QString, line2);
        QFETCH(QString, line1);
        QFETCH(bool, bold1);
        QFETCH(bool, bold2);
        Box b;
        b.whileShown([&](dialogs::AboutBox& box) {
            // Each name is one mouse move, and the state is compared only after the last. For
            // webLink then okButton, the link lights up and must be plain again at the end.
            for (const QString& name : path) {
                if (name == "webLink") moveOnto(box.webLink);
                if (name == "mailLink") moveOnto(box.mailLink);
                if (name == "mailLinkTop")
                    moveOnto(box.mailLink, QPoint(40, 0));  // under the mail link frame's top line
                if (name == "okButton") moveOnto(box.okButton);
                if (name == "iconLabel") moveOnto(box.iconLabel);
                if (name == "versionLabel") moveOnto(box.versionLabel);
                if (name == "icqLabel") moveOnto(box.icqLabel);
                // Four pixels in from the bottom left corner, where no control is expected.
                if (name == "edge") moveOnto(&box, QPoint(4, box.height() - 4));
            }
            QCOMPARE(shown(box.webLinkFrame), line2);
            QCOMPARE(shown(box.mailLinkFrame), line1);
            QCOMPARE(box.webLink->font().bold(), bold1);
            QCOMPARE(box.mailLink->font().bold(), bold2);
        });
    }

    void linkPressAndRelease_data() {
        QTest::addColumn<bool>("web");  // webLink, else mailLink
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("releaseOutside");
        QTest::addColumn<QString>("opened");
        // The last column is the URL that must be opened, and an empty one means none. Only a left
        // click released over the link opens something.
        QTest::newRow("web, left click") << true << int(Qt::LeftButton) << false << dialogs::kAuthorWebPage;
        QTest::newRow("web, right click") << true << int(Qt::RightButton) << false << "";
        QTest::newRow("web, dragged off") << true << int(Qt::LeftButton) << true << "";
        QTest::newRow("mail, left click")
            << false << int(Qt::LeftButton) << false << QStringLiteral("mailto:") + dialogs::kAuthorMail;
        QTest::newRow("mail, middle click") << false << int(Qt::MiddleButton) << false << "";
    }
    void linkPressAndRelease() {
        QFETCH(bool, web);
        QFETCH(int, button);
        QFETCH(bool, releaseOutside);
        QFETCH(QString, opened);
        const auto mouseButton = Qt::MouseButton(button);
        Box b;
        b.whileShown([&](dialogs::AboutBox& box) {
            QLabel* link = web ? box.webLink : box.mailLink;
            const LinkFrame& lines = web ? box.webLinkFrame : box.mailLinkFrame;
            const QString raised = QStringLiteral("wwgg");  // lit from the top left
            moveOnto(link);
            // Makes sure that the lines lie where their names say. Otherwise the colour strings
            // below would prove nothing about the look.
            QVERIFY(lines.top->y() < lines.bottom->y() && lines.left->x() < lines.right->x());
            QCOMPARE(colours(lines), raised);
            press(link, mouseButton);
            // Any button presses the frame in, even one that opens nothing: "wwgg" turns into
            // "ggww" and back at the release.
            QCOMPARE(colours(lines), QStringLiteral("ggww"));  // pressed in
            QCOMPARE(shown(lines), QStringLiteral("xxxx"));
            // The cast gives both branches one pointer type. The link keeps the mouse after the
            // press, so it gets this release even over the OK button.
            releaseOver(releaseOutside ? static_cast<QWidget*>(box.okButton) : link, mouseButton);
            QCOMPARE(colours(lines), raised);  // both links come up again
            // The address goes out as a URL for the desktop to open, and no program is started for
            // it.
            QVERIFY(b.services.launches.isEmpty());
            QCOMPARE(b.services.urlsOpened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
            // Following a link doesn't close the box.
            QVERIFY(box.isVisible());
        });
    }

    void okButtonByMouseButton_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("releaseOutside");
        QTest::addColumn<bool>("closes");
        QTest::newRow("left") << int(Qt::LeftButton) << false << true;
        // Unlike a link, the OK button acts on a left press even when the pointer has left it by
        // the release.
        QTest::newRow("left, released off the button") << int(Qt::LeftButton) << true << true;
        QTest::newRow("right") << int(Qt::RightButton) << false << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << false << false;
    }
    void okButtonByMouseButton() {
        QFETCH(int, button);
        QFETCH(bool, releaseOutside);
        QFETCH(bool, closes);
        const auto mouseButton = Qt::MouseButton(button);
        Box b;
        bool open = false;
        b.whileShown([&](dialogs::AboutBox& box) {
            moveOnto(box.okButton);
            press(box.okButton, mouseButton);
            releaseOver(releaseOutside ? static_cast<QWidget*>(box.iconLabel) : box.okButton, mouseButton);
            // Read inside the body, because whileShown closes the box afterwards in any case. The
            // box is still used here after the click, so closing may hide it at once but must not
            // delete it before the body returns.
            open = box.isVisible();
        });
        QCOMPARE(open, !closes);
        QVERIFY(b.destroyed);
        if (closes) {
            QVERIFY(b.services.messages.isEmpty());
        } else {
            // The other buttons leave the box open and bring up one message with the version
            // instead.
            QCOMPARE(b.services.messages.size(), 1);
            const testing::MessageRecord& m = b.services.messages.first();
            QCOMPARE(m.prompt, QStringLiteral("バージョン 7"));
            QCOMPARE(m.title, QStringLiteral("バージョン情報表示フォーム"));
            QCOMPARE(m.buttons, MessageButtons::Ok);
        }
    }

    void keysClose_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Space on OK") << int(Qt::Key_Space);
    }
    void keysClose() {
        QFETCH(int, key);
        Box b;
        // Starts as true, so a body that never ran can't pass for a closed box.
        bool open = true;
        b.whileShown([&](dialogs::AboutBox& box) {
            // The key goes straight to the OK button, whichever control has the focus. A click is
            // press and release, and Space needs both to work a button.
            QTest::keyClick(box.okButton, Qt::Key(key));
            open = box.isVisible();
        });
        QVERIFY(!open);
        // Closing by key must not bring the version message that a right or middle click on OK
        // does.
        QVERIFY(b.services.messages.isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"

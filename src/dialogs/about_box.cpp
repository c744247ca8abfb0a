#include "dialogs/about_box.h"

#include "platform/filtered_accessible.h"
#include "platform/fonts.h"
#include "platform/frame_extents.h"
#include "version.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace dialogs {

namespace {

const QColor kFace(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);

void setBold(QLabel* label, bool bold) {
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
}

// The box's border, the links' frame lines and the icon are drawing only: a
// screen reader finds the box with its texts and its button.
const char kDrawingOnly[] = "tamayuraDrawingOnly";

QAccessibleInterface* aboutBoxInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(AboutBox::staticMetaObject.className()))
        return new platform::FilteredAccessible(static_cast<QWidget*>(object), QAccessible::Dialog,
                                                [](const QWidget* w) { return !w->property(kDrawingOnly).toBool(); });
    return nullptr;
}

}  // namespace

AboutBox::Line::Line(QWidget* parent, const QColor& color) : QWidget(parent), color_(color) {
    setProperty(kDrawingOnly, true);
    // Lines take no mouse input: the pointer over one counts as over the label beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutBox::Line::setColor(const QColor& color) {
    color_ = color;
    update();
}

void AboutBox::Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
}

AboutBox::AboutBox(platform::Dialogs& dialogs, platform::Screen& screen, platform::Launcher& launcher,
                   platform::Twips twips, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      screen_(screen),
      launcher_(launcher),
      twips_(twips) {
    QAccessible::installFactory(aboutBoxInterface);  // once: a factory installed again is ignored
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(QStringLiteral("バージョン情報"));
    if (parent) setWindowIcon(parent->windowIcon());

    QPalette p = palette();
    p.setColor(QPalette::Window, kFace);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);

    buildControls();
    setFixedSize(twips_.toPixelsX(2550), twips_.toPixelsY(3315));
    centreOnScreen();
}

void AboutBox::buildControls() {
    const platform::Twips& t = twips_;
    // What only shows counts as the window's surface for the pointer.
    auto passive = [](QWidget* w) { w->setAttribute(Qt::WA_TransparentForMouseEvents); };
    auto label = [&](const QString& text, const QFont& font, QRect place) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(font);
        t.place(l, place.x(), place.y(), place.width(), place.height());
        return l;
    };
    const QString courier = QStringLiteral("Courier New");

    iconBox = new QFrame(this);
    iconBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    iconBox->setLineWidth(1);
    t.place(iconBox, 0, 0, 2535, 3255);
    passive(iconBox);
    iconBox->setProperty(kDrawingOnly, true);

    iconLabel = new QLabel(this);
    t.place(iconLabel, 540, 60, 1440, 1440);
    passive(iconLabel);
    iconLabel->setProperty(kDrawingOnly, true);

    titleLabel =
        label(QString(), platform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, true), {945, 1560, 645, 240});
    passive(titleLabel);
    versionLabel = label(QString(), platform::makeFont(courier, 9), {120, 1800, 2295, 225});
    passive(versionLabel);

    webLink = label(QStringLiteral("Kazahana Software"), platform::makeFont(courier, 11.25), {120, 2040, 2295, 255});
    mailLink = label(kAuthorMail, platform::makeFont(courier, 9), {120, 2280, 2295, 255});
    for (QLabel* link : {webLink, mailLink}) {
        link->setMouseTracking(true);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    icqLabel = label(QStringLiteral("ICQ : ") + kAuthorIcq, platform::makeFont(courier, 9), {120, 2520, 2295, 195});
    passive(icqLabel);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setFont(platform::makeFont(courier, 12));
    t.place(okButton, 360, 2820, 1815, 375);
    okButton->setDefault(true);
    okButton->setMouseTracking(true);
    okButton->installEventFilter(this);
    // The mouse closes the box on the release of the left button (below); this
    // is Enter and Space. Esc closes it as any dialog's Esc does.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // The frames' lines lie over the labels' edges, above everything else.
    auto line = [&](int x1, int y1, int x2, int y2, const QColor& color) {
        auto* l = new Line(this, color);
        const int left = t.toPixelsX(qMin(x1, x2)), top = t.toPixelsY(qMin(y1, y2));
        l->setGeometry(left, top, t.toPixelsX(qMax(x1, x2)) - left + 1, t.toPixelsY(qMax(y1, y2)) - top + 1);
        l->hide();
        return l;
    };
    webLinkFrame.left = line(120, 2040, 120, 2280, kWhite);
    webLinkFrame.top = line(120, 2040, 2400, 2040, kWhite);
    webLinkFrame.bottom = line(120, 2280, 2400, 2280, kGrey);
    webLinkFrame.right = line(2400, 2040, 2400, 2280, kGrey);
    mailLinkFrame.top = line(120, 2280, 2400, 2280, kWhite);
    mailLinkFrame.left = line(120, 2520, 120, 2280, kWhite);
    mailLinkFrame.bottom = line(120, 2520, 2400, 2520, kGrey);
    mailLinkFrame.right = line(2400, 2520, 2400, 2280, kGrey);
}

void AboutBox::centreOnScreen() {
    // Centred by the frame the window manager will draw, known before the box is shown.
    const QMargins frame = screen_.frameExtents(this).value_or(QMargins());
    const QSize screen = screen_.screenSizeTwips();
    const QRect outer = twips_.fromPixels(geometry().marginsAdded(platform::frameOf(this, frame)));
    platform::moveFrameTo(this,
                          QPoint(twips_.toPixelsX((screen.width() - outer.width()) / 2),
                                 twips_.toPixelsY((screen.height() - outer.height()) / 2)),
                          frame);
}

// The label fits its text and stays centred where it was placed, so the title
// and the version line sit in the middle of the box whatever their length.
void AboutBox::sizeToText(QLabel* label) {
    const QRect was = label->geometry();
    const QSize fit = label->sizeHint();
    const int centre = was.x() + was.width() / 2;
    label->setGeometry(centre - fit.width() / 2, was.y(), fit.width(), fit.height());
}

void AboutBox::showVersion(const QString& title) {
    const QIcon icon = windowIcon();
    QSize largest;
    for (const QSize& s : icon.availableSizes())
        if (s.width() > largest.width()) largest = s;
    if (!largest.isEmpty())
        iconLabel->setPixmap(
            icon.pixmap(largest).scaled(iconLabel->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));

    titleLabel->setText(title);
    sizeToText(titleLabel);
    versionLabel->setText(QStringLiteral("Version %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch));
    sizeToText(versionLabel);
    exec();  // deletes the box when it closes; nothing of it may be touched after
}

// --- the pointer ---------------------------------------------------------------

// `label` is webLink, mailLink or none: its text turns bold and the other label's frame shows.
void AboutBox::pointerOver(QLabel* label) {
    for (Line* l : mailLinkFrame.lines()) l->setVisible(label == mailLink);
    for (Line* l : webLinkFrame.lines()) l->setVisible(label == webLink);
    setBold(webLink, label == webLink);
    setBold(mailLink, label == mailLink);
}

void AboutBox::frameLook(const LinkFrame& frame, bool pressed) {
    const QColor& lit = pressed ? kGrey : kWhite;
    const QColor& shade = pressed ? kWhite : kGrey;
    frame.top->setColor(lit);
    frame.left->setColor(lit);
    frame.bottom->setColor(shade);
    frame.right->setColor(shade);
}

void AboutBox::mouseMoveEvent(QMouseEvent* event) {
    pointerOver(nullptr);
    event->accept();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == webLink || watched == mailLink) return linkEvent(static_cast<QLabel*>(watched), event);
    if (watched == okButton) return okButtonEvent(event);
    return QDialog::eventFilter(watched, event);
}

bool AboutBox::linkEvent(QLabel* label, QEvent* event) {
    const bool web = label == webLink;
    auto look = [&](bool pressed) { frameLook(web ? webLinkFrame : mailLinkFrame, pressed); };
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerOver(label);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        look(true);
        return true;
    case QEvent::MouseButtonRelease: {
        // Both links come up raised again on release, then a left click opens them.
        look(false);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            launcher_.openUrl(web ? QUrl(kAuthorWebPage) : QUrl(QStringLiteral("mailto:") + kAuthorMail));
        }
        return true;
    }
    default:
        return false;
    }
}

bool AboutBox::okButtonEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerOver(nullptr);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        pressedOnOk_ |= static_cast<QMouseEvent*>(event)->button();
        return false;  // the button shows itself pressed
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (!(pressedOnOk_ & button)) return false;
        pressedOnOk_ &= ~button;
        if (button == Qt::LeftButton) {
            okButton->setDown(false);
            accept();
        } else {
            dialogs_.messageBox(this, QStringLiteral("バージョン 7"), platform::MessageButtons::Ok,
                                QStringLiteral("バージョン情報表示フォーム"));
        }
        return true;  // no clicked() from the mouse: the release alone decides
    }
    default:
        return false;
    }
}

}  // namespace dialogs

#pragma once
// The About box: the icon large, the title, the version line, and the author's
// web page and mail address as links that answer the mouse with a drawn frame.

#include "platform/services.h"
#include "platform/twips.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace dialogs {

// The author's contacts, shown in the box and opened by its links. These are
// placeholders on reserved example names: the project fills them in.
inline const QString kAuthorWebPage = QStringLiteral("https://www.example.com/kazahana/");
inline const QString kAuthorMail = QStringLiteral("kazahana@example.com");
inline const QString kAuthorIcq = QStringLiteral("000000000");

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // A one-pixel line of a link's frame.
    class Line : public QWidget {
    public:
        Line(QWidget* parent, const QColor& color);
        QColor color() const { return color_; }
        void setColor(const QColor& color);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor color_;
    };

    // Laid out in `twips`, centred on the screen.
    AboutBox(platform::Dialogs& dialogs, platform::Screen& screen, platform::Launcher& launcher, platform::Twips twips,
             QWidget* parent);

    // Fills in the title and the version line and shows the box modal; returns
    // when it has closed, and the box is gone by then.
    void showVersion(const QString& title);

    // Controls.
    QFrame* iconBox = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* webLink = nullptr;   // the web page
    QLabel* mailLink = nullptr;  // the mail address
    QLabel* icqLabel = nullptr;
    QPushButton* okButton = nullptr;
    // A link's frame, one line to an edge; it shows while the pointer is over the link.
    struct LinkFrame {
        Line* top = nullptr;
        Line* left = nullptr;
        Line* bottom = nullptr;
        Line* right = nullptr;
        std::array<Line*, 4> lines() const { return {top, left, bottom, right}; }
    };
    LinkFrame webLinkFrame;
    LinkFrame mailLinkFrame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void centreOnScreen();
    void sizeToText(QLabel* label);

    void pointerOver(QLabel* label);
    // Raised: white top and left edges, grey bottom and right; pressed in: swapped.
    static void frameLook(const LinkFrame& frame, bool pressed);
    bool linkEvent(QLabel* label, QEvent* event);
    bool okButtonEvent(QEvent* event);

    platform::Dialogs& dialogs_;
    platform::Screen& screen_;
    platform::Launcher& launcher_;
    const platform::Twips twips_;
    Qt::MouseButtons pressedOnOk_;
};

}  // namespace dialogs

// Writes the program icon as PNG files for the desktop's icon theme, scaled up
// pixel by pixel from the project's pixel art (no smoothing: it is pixel art).
//   icon_export OUTDIR

#include <QDir>
#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    Q_INIT_RESOURCE(assets);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Each size from the picture that divides it evenly.
    const struct {
        int size;
        const char* source;
    } sizes[] = {{16, ":/pictures/icon16.xpm"},
                 {32, ":/pictures/icon32.xpm"},
                 {48, ":/pictures/icon16.xpm"},
                 {64, ":/pictures/icon32.xpm"},
                 {128, ":/pictures/icon32.xpm"}};
    for (const auto& s : sizes) {
        const QImage icon =
            QImage(QString::fromLatin1(s.source)).scaled(s.size, s.size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (icon.isNull() || !out.mkpath(QStringLiteral("%1x%1").arg(s.size))) return 1;
        if (!icon.save(out.filePath(QStringLiteral("%1x%1/org.kazahanasoft.Tamayura.png").arg(s.size)))) return 1;
    }
    return 0;
}

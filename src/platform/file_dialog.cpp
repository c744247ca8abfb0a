#include "platform/file_dialog.h"

#include "platform/native_path.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {
namespace {

// The files of `folder` that Qt cannot list, as held paths, and whose shown names
// match one of the patterns ("*.txt"; "*" for all).
QList<QPair<QString, QString>> oddFiles(const QString& folder, const QStringList& patterns) {
    QList<QRegularExpression> matchers;
    for (const QString& pattern : patterns)
        matchers << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QString>> found;  // shown name, held path
    const QByteArray native = nativePath(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QString held = pathFromNative(name);
        if (nativePath(QString::fromUtf8(name)) == name) continue;  // Qt lists it itself
        struct stat st;
        if (::stat((native + '/' + name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const QString shown = displayPath(held);
        const bool matches = matchers.isEmpty() || std::any_of(matchers.cbegin(), matchers.cend(), [&](const auto& m) {
                                 return m.match(shown).hasMatch();
                             });
        if (matches) found.append({shown, folder + QLatin1Char('/') + held});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The patterns of a name filter as Qt shows it: "txtファイル (*.txt)" gives *.txt.
QStringList patternsOf(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return {};
    return nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QStringList toNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return filters;
}

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title);
    const bool save = request.kind == FileDialogRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = toNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.fileName.isEmpty()) {
        const QFileInfo proposed(request.fileName);
        if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
        // A name that is no UTF-8 is proposed as it reads: saved so, it is a new file
        // beside the old one, which the dialog's question could not have guarded.
        dialog.selectFile(displayPath(proposed.fileName()));
    }

    std::optional<QString> odd;  // one of the files Qt does not list, when chosen
    if (!save) {
        // Qt's own dialog (not the desktop's), which has room for the list below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = new QLabel(QStringLiteral("名前が UTF-8 でないファイル:"), &dialog);
        auto* list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("oddNames"));
        label->setBuddy(list);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0, 1, -1);
            grid->addWidget(list, row + 1, 0, 1, -1);
        }
        const auto refresh = [&dialog, label, list] {
            list->clear();
            for (const auto& [shown, held] :
                 oddFiles(dialog.directory().absolutePath(), patternsOf(dialog.selectedNameFilter()))) {
                auto* item = new QListWidgetItem(shown, list);
                item->setData(Qt::UserRole, held);
            }
            label->setVisible(list->count() > 0);
            list->setVisible(list->count() > 0);
        };
        QObject::connect(&dialog, &QFileDialog::directoryEntered, list, refresh);
        QObject::connect(&dialog, &QFileDialog::filterSelected, list, refresh);
        QObject::connect(list, &QListWidget::itemActivated, &dialog, [&odd, &dialog](QListWidgetItem* item) {
            odd = item->data(Qt::UserRole).toString();
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
        refresh();
    }

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (odd) return odd;
    if (dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

}  // namespace platform

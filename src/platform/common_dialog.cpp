/*
 * Copies properties into a request for the service's dialogs and writes the answer back into those
 * properties, so one use's choice is the next one's starting request.
 */
#include "platform/common_dialog.h"

#include <QFileInfo>

namespace platform {

int CommonDialog::showFile(FileDialogRequest::Kind kind) {
    FileDialogRequest request;
    request.kind = kind;
    request.title = DialogTitle;
    request.filter = Filter;
    request.fileName = FileName;
    request.initDir = InitDir;
    const std::optional<QString> chosen = services_.fileDialog(owner_, request);
    if (!chosen) return cancelled();
    FileName = *chosen;
    // The path without its folders: "/a/b.txt" gives "b.txt".
    FileTitle = QFileInfo(*chosen).fileName();
    return 0;
}

int CommonDialog::ShowFont() {
    const std::optional<FontChoice> chosen = services_.fontDialog(owner_, {FontName, FontSize});
    if (!chosen) return cancelled();
    FontName = chosen->name;
    FontSize = chosen->size;
    return 0;
}

}  // namespace platform

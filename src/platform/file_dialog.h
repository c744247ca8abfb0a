#pragma once
// The file dialogs users see: Qt's own, with one addition to the open dialog. Qt
// leaves out of every folder listing the files whose names are no UTF-8 (names in
// Shift_JIS from an archive made on Windows); the open dialog lists those of the
// folder it shows below its own list, under their names read as Shift_JIS, and
// answers with the name's bytes kept (native_path.h).

#include "platform/services.h"

namespace platform {

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request);

// "desc|pattern|desc|pattern" as Qt name filters; "*.*" means every file.
QStringList toNameFilters(const QString& filter);

}  // namespace platform

#pragma once
// The common dialog object: one per window, its properties keep their values
// between uses. The file's path of the current document lives in FileName.

#include "platform/services.h"

namespace platform {

class CommonDialog {
public:
    CommonDialog(Services& services, QWidget* owner) : services_(services), owner_(owner) {}

    QString FileName;
    QString FileTitle;
    QString InitDir;
    QString Filter;
    QString DialogTitle;
    bool CancelError = false;
    QString FontName;
    double FontSize = 0;

    // Each returns 0 when the user chose, or kCancelError on cancel when CancelError
    // is set (0 otherwise); a cancelled dialog leaves every property as it was.
    int ShowOpen() { return showFile(FileDialogRequest::Open); }
    int ShowSave() { return showFile(FileDialogRequest::Save); }
    int ShowFont();

private:
    int showFile(FileDialogRequest::Kind kind);
    int cancelled() const { return CancelError ? kCancelError : 0; }

    Services& services_;
    QWidget* owner_;
};

}  // namespace platform

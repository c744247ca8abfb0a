#pragma once
// What the document commands change on the main window besides the views and
// the common dialog: the caption, the status strip, the save items, the pointer.

class QWidget;
class QString;

namespace documents {

class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    virtual void setCleanCaption(const QString& title) = 0;  // title + "  Tamayura"
    virtual void setStatusText(const QString& text) = 0;
    virtual void setSaveItemsEnabled(bool enabled) = 0;     // 上書き保存 and 上書き保存して終了
    virtual void setBusy(bool busy) = 0;                    // the busy pointer while a file is read
    virtual void closeWindow() = 0;                         // with its usual close query
    virtual QWidget* owner() = 0;                           // the owner of messages and dialogs
};

}  // namespace documents

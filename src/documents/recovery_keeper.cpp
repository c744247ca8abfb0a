#include "documents/recovery_keeper.h"

#include "documents/document.h"
#include "editor/edit_view.h"
#include "editor/editor_pane.h"
#include "platform/native_path.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <exception>

namespace documents {

namespace {

// The keeper of the running editor, for the last copy when the process exits on its
// own (Qt ends it with exit() when the display connection breaks).
RecoveryKeeper* exitKeeper = nullptr;

void keepAtExit() {
    if (exitKeeper) exitKeeper->keepNow();
}

// An exception nobody caught (a failed allocation) ends the program without the exit
// hook: the copy is kept first, when the end comes on the thread the text lives on.
void keepAtTerminate() {
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        keepAtExit();
    std::abort();
}

QString offerPrompt(const platform::RecoveredDocument& left, const std::optional<QString>& namedFile) {
    const QString name = left.path.isEmpty() ? left.title : platform::displayPath(left.path);
    const QDateTime changed = left.changed.isValid() ? left.changed : left.written;
    QString prompt =
        QStringLiteral(
            "前回、保存されないまま終わった文章があります（%1、%2）。\r\n開きますか？\r\n"
            "（キャンセルすると、この文章は削除されます。）")
            .arg(name.isEmpty() ? kUntitled : name, changed.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    if (namedFile)
        prompt += QStringLiteral("\r\n（開くと、指定された %1 は開きません。）").arg(platform::displayPath(*namedFile));
    return prompt;
}

QString copyFailsPrompt(const QString& folder, const QString& why) {
    return QStringLiteral("保存されないまま終わったときのための控えを書けません。\r\n") +
           (folder.isEmpty() ? QString() : platform::displayPath(folder) + QStringLiteral("\r\n")) + why +
           QStringLiteral("\r\n変更は、保存するまでこのウィンドウの中にしかありません。");
}

}  // namespace

RecoveryKeeper::Writer::Writer(platform::RecoveryFiles& files, RecoveryKeeper& keeper)
    : files_(files), keeper_(keeper), thread_([this] { run(); }) {}

RecoveryKeeper::Writer::~Writer() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RecoveryKeeper::Writer::keep(QByteArray bytes) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wish_ = std::optional<QByteArray>(std::move(bytes));
    }
    wake_.notify_one();
}

void RecoveryKeeper::Writer::discard() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A filled outer optional holding an empty inner one asks for removal; an empty outer one,
        // as reset() leaves it, asks for nothing.
        wish_ = std::optional<QByteArray>();
    }
    wake_.notify_one();
}

// Waits for a write in progress, then drops the pending wish. The lock order is applying_ before
// mutex_, as in run(); the reverse order could deadlock.
void RecoveryKeeper::Writer::keepNow(const QByteArray& bytes) {
    const std::lock_guard<std::mutex> applying(applying_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wish_.reset();  // older than this
    }
    apply(bytes);
}

void RecoveryKeeper::Writer::discardNow() {
    const std::lock_guard<std::mutex> applying(applying_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wish_.reset();
    }
    apply(std::nullopt);
}

void RecoveryKeeper::Writer::apply(const std::optional<QByteArray>& copy) {
    if (!copy) {
        files_.remove();
        return;
    }
    const QString why = files_.write(*copy);
    if (!why.isEmpty())
        QMetaObject::invokeMethod(
            &keeper_, [keeper = &keeper_, why] { keeper->tellCopyFails(why); }, Qt::QueuedConnection);
}

void RecoveryKeeper::Writer::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A pending wish is carried out even after stop_ is set; the thread ends on the next
            // round, when none is left.
            wake_.wait(lock, [this] { return stop_ || wish_; });
            if (!wish_) return;  // stopped, with nothing left to do
        }
        // Taken under `applying_`, so that a wish done at once meanwhile is never
        // followed by this older one.
        const std::lock_guard<std::mutex> applying(applying_);
        std::optional<std::optional<QByteArray>> wish;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wish = std::exchange(wish_, std::nullopt);
        }
        // Empty when keepNow() or discardNow() cleared the wish between the wait and this lock.
        if (wish) apply(*wish);
    }
}

RecoveryKeeper::RecoveryKeeper(platform::Clock& clock, platform::Dialogs& dialogs, platform::Program& program,
                               Document& document, editor::EditorPane& pane, QWidget* owner)
    : dialogs_(dialogs),
      program_(program),
      document_(document),
      pane_(pane),
      owner_(owner),
      files_(program.stateDirectory()),
      writer_(files_, *this),
      timer_(clock.createTimer()) {
    timer_->setInterval(kCopyIntervalMs);
    connect(timer_.get(), &platform::Timer::timeout, this, &RecoveryKeeper::tick);
    static const bool registered = [] {
        std::atexit(keepAtExit);
        std::set_terminate(keepAtTerminate);
        return true;
    }();
    Q_UNUSED(registered);
    exitKeeper = this;
}

RecoveryKeeper::~RecoveryKeeper() {
    if (exitKeeper == this) exitKeeper = nullptr;
}

void RecoveryKeeper::documentChanged() {
    changedSinceCopy_ = true;
    lastChange_ = QDateTime::currentDateTimeUtc();
}

void RecoveryKeeper::modifiedChanged(bool modified) {
    timer_->setEnabled(modified);
    if (modified) {
        // A folder where no copy can go is told at the first change, not at the first
        // copy. Once ready it stays so: the writer is not waited for again.
        if (!toldCopyFails_ && !copyFolderReady_) {
            const QString why = files_.prepare();
            copyFolderReady_ = why.isEmpty();
            if (!why.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, why] { tellCopyFails(why); }, Qt::QueuedConnection);
        }
        return;
    }
    // Saved, discarded or replaced by another document: nothing of it is at stake.
    changedSinceCopy_ = false;
    takenPath_.clear();
    writer_.discard();
}

void RecoveryKeeper::tellCopyFails(const QString& why) {
    if (toldCopyFails_ || closed_) return;
    toldCopyFails_ = true;
    dialogs_.notice(owner_, copyFailsPrompt(files_.folder(), why));
}

void RecoveryKeeper::tick() {
    if (!changedSinceCopy_) return;
    changedSinceCopy_ = false;
    writer_.keep(snapshot());
}

QByteArray RecoveryKeeper::snapshot() const {
    platform::RecoveredDocument copy;
    copy.path = document_.path().value_or(takenPath_);
    copy.title = document_.title();
    copy.lineBreak = document_.lineBreak();
    copy.text = pane_.current()->text();
    copy.written = QDateTime::currentDateTimeUtc();
    copy.changed = lastChange_;
    return platform::encodeRecovery(copy);
}

void RecoveryKeeper::keepNow() {
    // closed_ matters at process exit: the handler may run after a clean close with the document
    // still modified, and would bring back the copy just removed.
    if (closed_ || !document_.isModified()) return;
    writer_.keepNow(snapshot());
    changedSinceCopy_ = false;
}

void RecoveryKeeper::closedCleanly() {
    closed_ = true;
    timer_->setEnabled(false);
    writer_.discardNow();
}

RecoveryKeeper::Offer RecoveryKeeper::offerLeftCopy(const std::optional<QString>& namedFile) {
    const std::optional<platform::RecoveryFiles::Orphan> left = files_.takeNewestOrphan();
    if (!left) return Offer::None;
    const platform::RecoveredDocument& copy = left->document;
    const platform::Answer answer =
        dialogs_.messageBox(owner_, offerPrompt(copy, namedFile), platform::MessageButtons::OkCancel);
    if (answer == platform::Answer::Closed) {
        files_.release();
        return Offer::Kept;
    }
    if (answer == platform::Answer::Ok) {
        // Untitled, so that only save as writes it, and asks before replacing the file.
        document_.startUntitled(copy.path.isEmpty() ? untitledProposal(program_.currentDirectory()) : copy.path,
                                copy.lineBreak);
        pane_.setDocumentText(copy.text);
        takenPath_ = copy.path;  // for a copy of this one, should the editor end again
        lastChange_ = copy.changed.isValid() ? copy.changed : copy.written;
        document_.markModified();
        keepNow();  // ours now, before the left one goes
    }
    files_.drop(*left);
    return answer == platform::Answer::Ok ? Offer::Taken : Offer::Declined;
}

}  // namespace documents

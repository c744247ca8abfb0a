#include "documents/document_commands.h"

#include "documents/document.h"
#include "documents/document_file.h"
#include "editor/edit_view.h"
#include "editor/editor_pane.h"
#include "platform/native_path.h"
#include "platform/services.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QLocale>

namespace documents {

namespace {

const QString kOpenTitle = QStringLiteral("ファイルを開く");
const QString kOpenFilter = QStringLiteral("全てのファイル|*.*|txtファイル|*.txt");
const QString kSaveTitle = QStringLiteral("名前を付けて保存");
const QString kSaveFilter = QStringLiteral("txtファイル|*.txt|全てのファイル|*.*");
const QString kHelperTitle =
    QStringLiteral("ファイルが大きすぎて開けないときに使うアプリケーションを指定してください。");
#ifdef Q_OS_WIN
const QString kHelperFilter = QStringLiteral("exeファイル|*.exe");
#else
// Programs here carry no .exe; offering only *.exe would leave nothing to choose.
const QString kHelperFilter = QStringLiteral("全てのファイル|*.*|exeファイル|*.exe");
#endif

const QString kBadFile = QStringLiteral("不正なファイルです｡");
const QString kTooLargeNoHelper =
    QStringLiteral("ファイルが大きすぎます。\r\n違うアプリケーションを設定しておくと自動で依頼する事ができます。");
const QString kInexactRead =
    QStringLiteral("正常な読み込みができませんでした。\r\nこのまま保存するとデータを破損する強い恐れがあります。");

QString unencodablePrompt(qsizetype line, const QString& character) {
    return QStringLiteral(
               "この文書には Shift_JIS で保存できない文字があります（%1行目の「%2」など）。\r\n"
               "保存すると、その文字は「?」になります。保存しますか？")
        .arg(line)
        .arg(character);
}

QString changedOnDiskPrompt(const QString& path) {
    return platform::displayPath(path) +
           QStringLiteral(
               "\r\nは、読み込んだ後か前回の保存の後に、ほかのプログラムによって変更されています。\r\n"
               "上書きしますか？");
}

QString nowALinkPrompt(const QString& path, const QString& target) {
    return platform::displayPath(path) +
           QStringLiteral(
               "\r\nは、読み込んだ後か前回の保存の後に、"
               "ほかの場所にあるファイルを指すリンクに置き換えられています。\r\nリンク先：") +
           platform::displayPath(target) +
           QStringLiteral("\r\nリンク先には書き込まず、リンクをこの文書のファイルに置き換えて保存しますか？");
}

QString tooLargeToOpenPrompt(qsizetype bytes) {
    return QStringLiteral(
               "保存すると %1 バイトになり、%2 バイトを超えるため、\r\n"
               "このエディタでは次から開けなくなります（開くときは別のアプリケーションに任せます）。\r\n"
               "保存しますか？")
        .arg(QLocale(QLocale::Japanese).toString(qlonglong(bytes)),
             QLocale(QLocale::Japanese).toString(qlonglong(kLargeFileLimit)));
}

QString handOffPrompt(const QString& file, const QString& helper) {
    return platform::displayPath(file) + QStringLiteral("は\r\nサイズが大きすぎます\r\n違うアプリケーション\r\n") +
           helper + QStringLiteral("\r\nで開きますか？");
}

// The busy pointer while a file is read.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

DocumentCommands::DocumentCommands(platform::Files& files, platform::Dialogs& dialogs, platform::Program& program,
                                   platform::Launcher& launcher, settings::SettingsFile& settingsFile,
                                   Document& document, editor::EditorPane& pane, QWidget* owner)
    : files_(files),
      dialogs_(dialogs),
      program_(program),
      launcher_(launcher),
      settingsFile_(settingsFile),
      document_(document),
      pane_(pane),
      owner_(owner) {}

bool DocumentCommands::mayDiscardChanges(DiscardFor what) {
    if (!document_.isModified()) return true;
    static const QString kGoingOn[] = {QStringLiteral("新しい文書を作成し"), QStringLiteral("新しい文書を読み込み"),
                                       QStringLiteral("終了し")};
    const QString question =
        QStringLiteral("文章が変更されています。\r\n保存せずに") + kGoingOn[int(what)] + QStringLiteral("ますか？");
    return dialogs_.messageBox(owner_, question, platform::MessageButtons::OkCancelDefaultCancel) ==
           platform::Answer::Ok;
}

bool DocumentCommands::newDocument() {
    if (!mayDiscardChanges(DiscardFor::New)) return false;
    document_.startUntitled(untitledProposal(program_.currentDirectory()));
    pane_.setDocumentText(QString());
    return true;
}

void DocumentCommands::openFromMenu() {
    if (!mayDiscardChanges(DiscardFor::Open)) return;
    const std::optional<QString> chosen = dialogs_.fileDialog(
        owner_, {platform::FileDialogRequest::Open, kOpenTitle, kOpenFilter, document_.saveAsProposal()});
    if (chosen) open(*chosen, OpenFrom::Menu);
}

void DocumentCommands::openFromCommandLine(const QString& path) {
    // No file has a NUL in its name (a URL's %00): the system would take the name as
    // ending there, another file.
    if (path.contains(QChar(0))) {
        document_.startUntitled(kUntitled);
        dialogs_.messageBox(owner_, kBadFile, platform::MessageButtons::Ok);
        return;
    }
    document_.propose(path);
    open(path, OpenFrom::CommandLine);
}

void DocumentCommands::open(const QString& path, OpenFrom from) {
    const std::optional<qint64> length = files_.fileLength(path);
    if (length && *length > kLargeFileLimit) {
        handOffLargeFile(path, from);
        return;
    }
    // Nothing loaded leaves the document as it stands: from the menu the one shown, its
    // name and save target; from the command line one with no save target at all. A
    // file longer than its length said goes to the helper as any large one does.
    const Loaded loaded = length ? load(path) : Loaded::Unreadable;
    if (loaded == Loaded::TooLarge)
        handOffLargeFile(path, from);
    else if (loaded == Loaded::Unreadable)
        dialogs_.messageBox(owner_, kBadFile, platform::MessageButtons::Ok);
}

void DocumentCommands::handOffLargeFile(const QString& path, OpenFrom from) {
    const QString helper = settingsFile_.helperProgram();
    if (!helper.isEmpty()) {
        if (dialogs_.messageBox(owner_, handOffPrompt(path, helper), platform::MessageButtons::OkCancel) !=
            platform::Answer::Ok) {
            if (from == OpenFrom::CommandLine) program_.endProgram();
            return;
        }
        // The helper gets the file as one argument, never through a shell.
        if (launcher_.launchProgram(helper, {path})) program_.endProgram();
        // Nothing took the file over: say so and keep the editor with what it shows.
        dialogs_.messageBox(owner_, helper + QStringLiteral("\r\nを起動できませんでした。"),
                            platform::MessageButtons::Ok);
        return;
    }

    dialogs_.messageBox(owner_, kTooLargeNoHelper, platform::MessageButtons::Ok);
    newDocument();  // asks first when the shown document is modified; declined, it stays
    chooseHelper();
}

DocumentCommands::Loaded DocumentCommands::load(const QString& path) {
    ReadResult file;
    {
        // Over a window on screen only: at start none shows it yet, and the pointer theme
        // would be read from disk first (2 ms of the first frame).
        std::optional<BusyPointer> busy;
        if (owner_->isVisible()) busy.emplace();
        file = readDocument(files_, path, kLargeFileLimit);
        if (!file.ok()) return Loaded::Unreadable;
        if (file.tooLarge) return Loaded::TooLarge;
        document_.loaded(path, file.lineBreak, file.stamp);
        pane_.setDocumentText(file.text);
    }
    // Saving must give back the very bytes that were read, else the user is warned.
    const QString held = pane_.current()->text();
    if (held != file.text || !savesBackTheSame(held, file.bytes))
        dialogs_.messageBox(owner_, kInexactRead, platform::MessageButtons::Ok);
    return Loaded::Yes;
}

std::optional<QByteArray> DocumentCommands::bytesToSave() {
    const QString text = pane_.current()->text();
    text::Encoded file = encodeDocument(text, document_.lineBreak());
    if (file.firstUnencodable >= 0) {
        const qsizetype at = file.firstUnencodable;
        const qsizetype line = QStringView(text).left(at).count(QLatin1Char('\n')) + 1;
        const QString character = text.mid(at, text::characterLength(text, at));
        if (dialogs_.messageBox(owner_, unencodablePrompt(line, character),
                                platform::MessageButtons::OkCancelDefaultCancel) != platform::Answer::Ok)
            return std::nullopt;
    }
    // A file larger than the editor opens would come back only through the helper.
    if (file.bytes.size() > kLargeFileLimit &&
        dialogs_.messageBox(owner_, tooLargeToOpenPrompt(file.bytes.size()),
                            platform::MessageButtons::OkCancelDefaultCancel) != platform::Answer::Ok)
        return std::nullopt;
    return std::move(file.bytes);
}

bool DocumentCommands::succeeded(const QString& path, const platform::FileOutcome& written) {
    if (written.ok()) return true;
    dialogs_.messageBox(owner_,
                        QStringLiteral("保存できませんでした。\r\n") + platform::displayPath(path) +
                            QStringLiteral("\r\n") + written.error,
                        platform::MessageButtons::Ok);
    return false;
}

DocumentCommands::SaveResult DocumentCommands::save() {
    const std::optional<QString>& path = document_.path();
    if (!path) return SaveResult::NothingToSave;
    // Another program wrote the file, or put another in its place, since it was read or saved.
    const std::optional<platform::FileStamp>& was = document_.fileOnDisk();
    const std::optional<platform::FileStamp> now = files_.fileStamp(*path);
    // A name that was the file's own and leads elsewhere now is given back its own file:
    // written through, the link would hand the document to whatever it leads to.
    const bool nowALink = was && was->linkTarget.isEmpty() && now && !now->linkTarget.isEmpty();
    if (now != was &&
        dialogs_.messageBox(owner_, nowALink ? nowALinkPrompt(*path, now->linkTarget) : changedOnDiskPrompt(*path),
                            platform::MessageButtons::OkCancelDefaultCancel) != platform::Answer::Ok)
        return SaveResult::NotSaved;
    const std::optional<QByteArray> bytes = bytesToSave();
    if (!bytes) return SaveResult::NotSaved;
    emit aboutToWrite();
    // Only over the file the user was asked about, or had: not one put there meanwhile.
    const platform::FileOutcome outcome = nowALink ? files_.replaceLinkWithFile(*path, *bytes, *now, was->permissions)
                                                   : files_.rewriteFile(*path, *bytes, now);
    if (!succeeded(*path, outcome)) return SaveResult::NotSaved;
    document_.saved(outcome.written);
    return SaveResult::Saved;
}

void DocumentCommands::saveAs() {
    const std::optional<QString> chosen = dialogs_.fileDialog(
        owner_, {platform::FileDialogRequest::Save, kSaveTitle, kSaveFilter, document_.saveAsProposal()});
    if (!chosen) return;
    // Not saved: the document keeps its name, its save target and its changes.
    const std::optional<QByteArray> bytes = bytesToSave();
    if (!bytes) return;
    emit aboutToWrite();
    const platform::FileOutcome outcome = files_.writeFile(*chosen, *bytes);
    if (!succeeded(*chosen, outcome)) return;
    document_.savedAs(*chosen, outcome.written);
}

void DocumentCommands::saveAndExit() {
    if (save() == SaveResult::NotSaved) return;  // the changes are not on disk: stay open
    emit closeRequested();
}

void DocumentCommands::chooseHelper() {
    // The dialog opens without a file name.
    if (const std::optional<QString> chosen =
            dialogs_.fileDialog(owner_, {platform::FileDialogRequest::Open, kHelperTitle, kHelperFilter}))
        settingsFile_.writeHelperProgram(*chosen);
}

}  // namespace documents

#include "documents/document_commands.h"

#include "documents/document_file.h"
#include "documents/document_window.h"
#include "documents/untitled.h"
#include "editor/editor_pane.h"
#include "platform/common_dialog.h"
#include "platform/edit_view.h"
#include "platform/services.h"
#include "settings/settings_file.h"

#include <QDir>

namespace documents {

namespace {


const QString kOpenTitle = QStringLiteral("ファイルを開く");
const QString kOpenFilter = QStringLiteral("全てのファイル|*.*|txtファイル|*.txt");
const QString kSaveTitle = QStringLiteral("名前を付けて保存");
const QString kSaveFilter = QStringLiteral("txtファイル|*.txt|全てのファイル|*.*");
const QString kHelperTitle = QStringLiteral("ファイルが大きすぎて開けないときに使うアプリケーションを指定してください。");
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
    return QStringLiteral("この文書には Shift_JIS で保存できない文字があります（%1行目の「%2」など）。\r\n"
                          "保存すると、その文字は「?」になります。保存しますか？")
        .arg(line)
        .arg(character);
}

QString handOffPrompt(const QString& file, const QString& helper) {
    return file + QStringLiteral("は\r\nサイズが大きすぎます\r\n違うアプリケーション\r\n") + helper +
           QStringLiteral("\r\nで開きますか？");
}

}  // namespace

DocumentCommands::DocumentCommands(platform::Services& services, settings::SettingsFile& settingsFile,
                                   Document document, editor::EditorPane& views, platform::CommonDialog& dialog,
                                   DocumentWindow& window)
    : services_(services), settingsFile_(settingsFile), document_(document), views_(views), dialog_(dialog),
      window_(window) {}

platform::EditView* DocumentCommands::current() const { return views_.current(); }

void DocumentCommands::markClean(const QString& title) {
    document_.modified = false;
    window_.setSaveItemsEnabled(false);
    window_.setCleanCaption(title);
}

bool DocumentCommands::mayDiscardChanges(DiscardFor what) {
    if (!document_.modified) return true;
    static const QString kGoingOn[] = {QStringLiteral("新しい文書を作成し"), QStringLiteral("新しい文書を読み込み"),
                                       QStringLiteral("終了し")};
    const QString question = QStringLiteral("文章が変更されています。\r\n保存せずに") + kGoingOn[int(what)] +
                             QStringLiteral("ますか？");
    return services_.messageBox(window_.owner(), question, platform::OkCancelDefaultCancel) != platform::AnswerCancel;
}

bool DocumentCommands::newDocument() {
    if (!mayDiscardChanges(DiscardFor::New)) return false;
    views_.setLineBreak(kCrLf);
    views_.setDocumentText(QString());
    window_.setCleanCaption(UNTITLED);
    window_.setStatusText(UNTITLED);
    dialog_.FileName.clear();
    document_.docTitle = UNTITLED;
    window_.setSaveItemsEnabled(false);
    document_.modified = false;
    // The untitled path is proposed by save as; joined as it stands, separators and all.
    dialog_.FileName = services_.currentDirectory() + QDir::separator() + UNTITLED + QStringLiteral(".txt");
    return true;
}

void DocumentCommands::open(OpenFrom from) {
    dialog_.DialogTitle = kOpenTitle;
    if (!mayDiscardChanges(DiscardFor::Open)) return;
    dialog_.CancelError = true;

    const bool commandLine = from == OpenFrom::CommandLine;
    const Identity shown{dialog_.FileName, document_.docTitle};
    if (!commandLine) {
        dialog_.Filter = kOpenFilter;
        if (dialog_.ShowOpen() != 0) return;
        document_.docTitle = dialog_.FileTitle;
    }

    const std::optional<qint64> length = services_.fileLength(dialog_.FileName);
    if (length && *length > LARGE_FILE_LIMIT) {
        largeFile(commandLine, shown);
        return;
    }
    if (!length || !read()) {
        // Nothing was loaded: the shown document keeps its name and save target.
        services_.messageBox(window_.owner(), kBadFile, platform::OkOnly);
        restore(shown);
    }
}

void DocumentCommands::restore(const Identity& shown) {
    dialog_.FileName = shown.fileName;
    document_.docTitle = shown.docTitle;
}

void DocumentCommands::largeFile(bool commandLine, const Identity& shown) {
    const QString helper = settingsFile_.helperProgram();
    if (!helper.isEmpty()) {
        if (services_.messageBox(window_.owner(), handOffPrompt(dialog_.FileName, helper), platform::OkCancel) ==
            platform::AnswerCancel) {
            if (commandLine) services_.endProgram();
            restore(shown);
            return;
        }
        // The helper gets the file as one argument, never through a shell.
        if (services_.launchProgram(helper, {dialog_.FileName})) services_.endProgram();
        // Nothing took the file over: say so and keep the editor with what it shows.
        services_.messageBox(window_.owner(), helper + QStringLiteral("\r\nを起動できませんでした。"), platform::OkOnly);
        restore(shown);
        return;
    }

    services_.messageBox(window_.owner(), kTooLargeNoHelper, platform::OkOnly);
    dialog_.FileName.clear();
    if (!newDocument()) restore(shown);  // the user kept the modified document
    chooseHelper();
}

bool DocumentCommands::read() {
    window_.setBusy(true);
    const ReadResult file = readDocument(services_, dialog_.FileName);
    if (!file.ok) {
        window_.setBusy(false);
        return false;
    }
    views_.setLineBreak(file.lineBreak);
    views_.setDocumentText(file.text);
    // Saving must give back the very bytes that were read, else the user is warned.
    const QString held = current()->text();
    const bool exact = held == file.text && savesBackTheSame(held, file.bytes);
    window_.setBusy(false);
    if (!exact) services_.messageBox(window_.owner(), kInexactRead, platform::OkOnly);
    markClean(document_.docTitle);
    window_.setStatusText(dialog_.FileName);
    return true;
}

std::optional<QByteArray> DocumentCommands::bytesToSave() {
    const QString text = current()->text();
    platform::Encoded file = encodeDocument(text, current()->lineBreak());
    if (file.firstUnencodable >= 0) {
        const qsizetype at = file.firstUnencodable;
        const qsizetype line = QStringView(text).left(at).count(QLatin1Char('\n')) + 1;
        const QString character = text.mid(at, platform::characterLength(text, at));
        if (services_.messageBox(window_.owner(), unencodablePrompt(line, character),
                                 platform::OkCancelDefaultCancel) == platform::AnswerCancel)
            return std::nullopt;
    }
    return std::move(file.bytes);
}

bool DocumentCommands::write(const QString& path, const QByteArray& bytes) {
    const QString why = services_.writeFile(path, bytes);
    if (why.isEmpty()) return true;
    services_.messageBox(window_.owner(),
                         QStringLiteral("保存できませんでした。\r\n") + path + QStringLiteral("\r\n") + why,
                         platform::OkOnly);
    return false;
}

DocumentCommands::SaveResult DocumentCommands::overwriteSave() {
    if (dialog_.FileName.isEmpty()) return SaveResult::NothingToSave;
    const std::optional<QByteArray> bytes = bytesToSave();
    if (!bytes || !write(dialog_.FileName, *bytes)) return SaveResult::NotSaved;
    markClean(document_.docTitle);
    return SaveResult::Saved;
}

void DocumentCommands::saveAs() {
    dialog_.Filter = kSaveFilter;
    dialog_.DialogTitle = kSaveTitle;
    const QString shownFile = dialog_.FileName, shownFileTitle = dialog_.FileTitle;
    if (dialog_.ShowSave() != 0) return;
    const std::optional<QByteArray> bytes = bytesToSave();
    if (!bytes || !write(dialog_.FileName, *bytes)) {
        // Not saved: the document keeps its name, its save target and its changes.
        dialog_.FileName = shownFile;
        dialog_.FileTitle = shownFileTitle;
        return;
    }
    markClean(dialog_.FileTitle);
    window_.setStatusText(dialog_.FileName);
    document_.docTitle = dialog_.FileTitle;
}

void DocumentCommands::saveAndExit() {
    if (overwriteSave() == SaveResult::NotSaved) return;  // the changes are not on disk: stay open
    window_.closeWindow();
}

void DocumentCommands::chooseHelper() {
    const QString kept = dialog_.FileName;
    dialog_.FileName = dialog_.InitDir;
    dialog_.DialogTitle = kHelperTitle;
    dialog_.Filter = kHelperFilter;
    if (dialog_.ShowOpen() == 0)
        settingsFile_.writeHelperProgram(dialog_.FileName);
    dialog_.FileName = kept;
}

}  // namespace documents

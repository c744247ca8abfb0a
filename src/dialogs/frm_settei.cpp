/*
 * Runs the settings dialog for the typing effects: a mode, a switch for using that mode's
 * defaults, and per key class a sound file, a sound flag and a shooting flag. The constructor
 * builds and wires the controls, then fills them from variables the caller owns. Edits made by
 * hand stay in the widgets, editSoundFiles and selectedMode until storeAndApply copies them to
 * those variables, writes the per-class settings and calls applyMode_. Mode defaults take another
 * path: loadModeDefaults_ runs at once and the rows are re-read from the caller's arrays.
 */
#include "dialogs/frm_settei.h"

#include "platform/frame_extents.h"
#include "platform/fonts.h"
#include "platform/settings_keys.h"
#include "platform/settings_text.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Top to bottom in key-class order.
const QString kClassCaptions[frmSettei::kClasses] = {
    QStringLiteral("BSキー"), QStringLiteral("Spaceキー"), QStringLiteral("Returnキー"),
    QStringLiteral("全角文字"), QStringLiteral("その他")};

// In twips within a group box. Row i starts at 360 + 300 * i, so the last one, i = 4, runs from
// 1560 to 1815 and fits the boxes' height of 1935. The sound rows and the shooting column share
// these values, which keeps each class on one line across both.
constexpr int kRowTop = 360, kRowStep = 300, kRowHeight = 255;

}  // namespace

// The arrays, mode and useDefaults are held by reference, so they must outlive the dialog.
frmSettei::frmSettei(platform::Services& services, QWidget* parent, QString (&soundFiles)[kClasses],
                     qint32 (&soundFlags)[kClasses], qint32 (&shootFlags)[kClasses], qint16& mode,
                     qint32& useDefaults, std::function<void(qint16)> loadModeDefaults,
                     std::function<void()> applyMode)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      CommonDialog1(services, this),
      services_(services),
      twips_{services.twipsPerPixelX(), services.twipsPerPixelY()},
      soundFiles_(soundFiles),
      soundFlags_(soundFlags),
      shootFlags_(shootFlags),
      mode_(mode),
      useDefaults_(useDefaults),
      loadModeDefaults_(std::move(loadModeDefaults)),
      applyMode_(std::move(applyMode)) {
    platform::registerFontSubstitutions();
    // The dialog deletes itself when it closes, so it has to be created with new and not touched
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(QStringLiteral("設定"));
    if (parent) setWindowIcon(parent->windowIcon());
    setFont(platform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));

    buildControls();
    setFixedSize(twips_.toPixelsX(8370), twips_.toPixelsY(1950));
    // The place is the frame's, as the user sees it.
    platform::moveFrameTo(this, QPoint(twips_.toPixelsX(2310), twips_.toPixelsY(2235)),
                          services_.frameExtents(this).value_or(QMargins()));

    // Must follow buildControls: it checks buttons and relies on their toggled handlers being
    // connected.
    Form_Load();
}

void frmSettei::buildControls() {
    const platform::Twips& t = twips_;
    // Created in the order Tab walks: the mode, the defaults box, the sound rows,
    // the shooting column, then the buttons.
    fraMode = new QGroupBox(QStringLiteral("モード切替"), this);
    t.place(fraMode, 0, 0, 1755, 1575);
    const QString modeCaptions[3] = {QStringLiteral("有罪モード"), QStringLiteral("カードモード"),
                                     QStringLiteral("ノーマルモード")};
    const int modeWidths[3] = {1215, 1335, 1575};
    for (int k = 0; k < 3; ++k) {
        optMode[k] = new QRadioButton(modeCaptions[k], fraMode);
        t.place(optMode[k], 120, 360 + 300 * k, modeWidths[k], 255);
        // toggled also fires when code checks the button, which Form_Load depends on. Going from
        // option 0 to 2 signals both buttons, and the test of `on` drops the one being switched
        // off.
        connect(optMode[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on) optMode_Click(k);
        });
    }

    chkDefoult = new QCheckBox(QStringLiteral("モードのデフォルト設定を使う"), this);
    t.place(chkDefoult, 0, 1620, 2595, 315);
    connect(chkDefoult, &QCheckBox::toggled, this, [this] { chkDefoult_Click(); });

    fraNarasu = new QGroupBox(QStringLiteral("音声の設定"), this);
    t.place(fraNarasu, 3000, 0, 3615, 1935);
    for (int i = 0; i < kClasses; ++i) {
        const int top = kRowTop + kRowStep * i;
        chkNarasu[i] = new QCheckBox(kClassCaptions[i], fraNarasu);
        t.place(chkNarasu[i], 180, top, i < 3 ? 1215 : 1095, kRowHeight);
        cmdSansyou[i] = new QPushButton(QStringLiteral("参照..."), fraNarasu);
        t.place(cmdSansyou[i], 1560, top, 1095, kRowHeight);
        connect(cmdSansyou[i], &QPushButton::clicked, this, [this, i] { cmdSansyou_Click(i); });
        cmdNarasu[i] = new QPushButton(QStringLiteral("聞く"), fraNarasu);
        t.place(cmdNarasu[i], 2700, top, 795, kRowHeight);
        connect(cmdNarasu[i], &QPushButton::clicked, this, [this, i] { cmdNarasu_Click(i); });
    }

    Frame1 = new QGroupBox(QStringLiteral("射撃の設定"), this);
    t.place(Frame1, 6660, 0, 1695, 1935);
    for (int i = 0; i < kClasses; ++i) {
        chkUtu[i] = new QCheckBox(kClassCaptions[i], Frame1);
        t.place(chkUtu[i], 180, kRowTop + kRowStep * i, i == 2 ? 1335 : 1215, kRowHeight);
    }

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    t.place(cmdOK, 1800, 1080, 1155, 435);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmSettei::cmdOK_Click);
    Command1 = new QPushButton(QStringLiteral("適用"), this);
    t.place(Command1, 1800, 600, 1155, 435);
    connect(Command1, &QPushButton::clicked, this, &frmSettei::storeAndApply);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    t.place(cmdCancel, 1800, 120, 1155, 435);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSettei::Form_Load() {
    // Selecting the option runs its handling while the defaults box is still
    // clear; checking the box then loads the chosen mode's defaults. A mode the
    // dialog has no option for (an edited store) selects none.
    if (mode_ >= 0 && mode_ < 3) optMode[mode_]->setChecked(true);
    chkDefoult->setChecked(useDefaults_ != 0);
    // When useDefaults_ is 0 the box does not change and sends no signal, so this call is what
    // fills the rows.
    ShowSettingsInDialog();
}

// Overwrites whatever was edited in the rows but not yet applied. Any nonzero flag shows as
// checked, so a stored 2 goes back as 1 from storeAndApply.
void frmSettei::ShowSettingsInDialog() {
    for (int i = 0; i < kClasses; ++i) {
        editSoundFiles[i] = soundFiles_[i];
        chkNarasu[i]->setChecked(soundFlags_[i] != 0);
        chkUtu[i]->setChecked(shootFlags_[i] != 0);
        showPathHint(i);
    }
}

qint16 frmSettei::chosenMode() const {
    // Without a selected option the dialog stands on the current mode.
    return selectedMode.isEmpty() ? mode_ : selectedMode.toShort();
}

// The choice is kept as text, with empty meaning that no option was selected; mode_ itself stays
// unchanged until storeAndApply.
void frmSettei::optMode_Click(int index) {
    selectedMode = QString::number(index);
    if (chkDefoult->isChecked()) {
        loadModeDefaults_(qint16(index));
        ShowSettingsInDialog();
    }
}

// Disabling the two group boxes disables the rows inside them, so defaults in use can't be edited.
// Clearing the box enables them again and leaves the loaded values as the starting point.
void frmSettei::chkDefoult_Click() {
    const bool useThem = chkDefoult->isChecked();
    fraNarasu->setEnabled(!useThem);
    Frame1->setEnabled(!useThem);
    if (useThem) {
        loadModeDefaults_(chosenMode());
        ShowSettingsInDialog();
    }
}

// Plays the path being edited, also one not yet confirmed with OK.
void frmSettei::cmdNarasu_Click(int index) { services_.playSound(editSoundFiles[index]); }

void frmSettei::cmdSansyou_Click(int index) {
    CommonDialog1.CancelError = true;
    CommonDialog1.DialogTitle = QStringLiteral("ファイルを開く");
    CommonDialog1.Filter = QStringLiteral("WAVファイル|*.wav");
    // One file dialog serves every row; without this, the name picked for another row would still
    // be in it.
    CommonDialog1.FileName.clear();
    if (CommonDialog1.ShowOpen() != 0) return;  // cancelled: the path stays, silently
    editSoundFiles[index] = CommonDialog1.FileName;
    showPathHint(index);
}

// Shared by Apply, which leaves the dialog open, and OK. Only the per-class values are written to
// the settings here; the mode and the defaults switch go just to the caller's variables.
// applyMode_ comes last so that it finds all of them up to date.
void frmSettei::storeAndApply() {
    for (int i = 0; i < kClasses; ++i) {
        soundFiles_[i] = editSoundFiles[i];
        soundFlags_[i] = chkNarasu[i]->isChecked() ? 1 : 0;
        shootFlags_[i] = chkUtu[i]->isChecked() ? 1 : 0;
        services_.writeSetting(keys::App, keys::Section, keys::perClass(keys::Narasu, i),
                               platform::numberText(soundFlags_[i]));
        services_.writeSetting(keys::App, keys::Section, keys::perClass(keys::NarasuName, i), soundFiles_[i]);
        services_.writeSetting(keys::App, keys::Section, keys::perClass(keys::Dance, i),
                               platform::numberText(shootFlags_[i]));
    }
    // The mode-change command advances the mode by one, landing on the chosen one.
    mode_ = qint16(chosenMode() - 1);
    // By now mode_ is one below the choice: option 2 leaves 1 and option 0 leaves -1, so
    // applyMode_ must cope with a negative value.
    useDefaults_ = chkDefoult->isChecked() ? 1 : 0;
    applyMode_();
}

void frmSettei::cmdOK_Click() {
    storeAndApply();
    accept();
}

void frmSettei::showPathHint(int index) {
    // A screen reader hears five "参照..." and five "聞く": the description tells their row.
    QString description = kClassCaptions[index];
    // For the first row, "a.wav" gives "BSキー a.wav"; with no path the description is the caption
    // alone and the tooltip is empty.
    if (!editSoundFiles[index].isEmpty()) description += QLatin1Char(' ') + editSoundFiles[index];
    for (QPushButton* button : {cmdNarasu[index], cmdSansyou[index]}) {
        button->setToolTip(editSoundFiles[index]);
        button->setAccessibleDescription(description);
    }
}

void frmSettei::keyPressEvent(QKeyEvent* event) {
    // No button cancels: Esc must not throw away what the user set up.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // Enter still gets through here, and QDialog answers it by clicking the current default
    // button.
    QDialog::keyPressEvent(event);
}

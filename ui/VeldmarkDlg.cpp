/*
 * Builds the Qt main dialog from its template, fills it from the startup findings and the settings
 * file, and turns its fields into execute requests for the job session. Clicks change options_,
 * and OnExecute hands a copy of it to the session together with the field texts and the chosen
 * board. The session reports back through display_, whose work ends in the show, lock and unlock
 * methods here. While the controls are locked, the disabled execute and exit buttons double as the
 * sign that a job runs, which closing and the menu check.
 */
#include "ui/VeldmarkDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "res/DialogTemplates.h"
#include "ui/CAboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/UiText.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

// Keeps a reference to startup, so the findings must outlive the dialog. The SDK path is copied up
// to its first NUL. The callback may use display_ because that member is declared, and so built,
// before session_.
VeldmarkDlg::VeldmarkDlg(const StartupFindings& startup, device::DeviceLibrary& device,
                         QWidget* parent)
    : QDialog(parent),
      startup_(startup),
      settingsPath_(BuildSettingsPath()),
      session_(device, display_, std::string(startup.sdkPath.data()),
               JobRecordSettings{"veldmark", VELDMARK_VERSION, "",
                                 [this](const std::string& path, const std::string&) {
                                     ShowError(display_, ids::kJobRecordFailed, path);
                                 }}),
      icon_(QStringLiteral(":/res/veldmark.xpm")) {
    // The order matters: the later steps look controls up with controls_.at, which throws for an
    // id that is not in the map yet.
    controls_ = BuildDialog(*this, res::kMainDialog);
    NameControlsForAccessibility();
    ConnectHandlers();
    OnInitDialog();
}

// Gives screen readers a name for controls that carry no text of their own. The slot rows borrow
// their label's text, so the labels must already have it.
void VeldmarkDlg::NameControlsForAccessibility() {
    control(ctl::kBoardList)->setAccessibleName(QStringLiteral("ボード番号"));
    control(ctl::kStatus)->setAccessibleName(QStringLiteral("ステータス"));
    control(ctl::kProgress)->setAccessibleName(QStringLiteral("進捗"));
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QString label = controlAs<QLabel>(ctl::kSlotLabel[slot])->text();
        control(ctl::kSlotEnable[slot])->setAccessibleName(label);
        control(ctl::kSlotAddress[slot])->setAccessibleName(label + QStringLiteral(" アドレス"));
        control(ctl::kSlotFile[slot])->setAccessibleName(label + QStringLiteral(" ファイル"));
        control(ctl::kSlotBrowse[slot])->setAccessibleName(label + QStringLiteral(" ..."));
    }
}

void VeldmarkDlg::ConnectHandlers() {
    auto onClick = [this](int id, auto handler) {
        // The cast is not checked at run time, so the id must belong to a button; check boxes and
        // push buttons both qualify. clicked fires on the operator's clicks but not on setChecked,
        // so handlers and SyncSlotRows can set ticks without calling each other in circles.
        connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    onClick(ctl::kRestoreSdk, [this] { OnRestoreSdkClicked(); });
    onClick(ctl::kChipErase, [this] { OnChipEraseClicked(); });
    onClick(ctl::kSystemData, [this] { OnSystemDataClicked(); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // slot is captured by value, since the loop variable is gone when the click comes.
        onClick(ctl::kSlotEnable[slot], [this, slot] { OnSlotEnableClicked(slot); });
        onClick(ctl::kSlotBrowse[slot], [this, slot] { OnBrowseClicked(slot); });
    }
    onClick(ctl::kExecute, [this] { OnExecute(); });
    onClick(ctl::kExit, [this] { reject(); });
}

// Sets defaults first and lays the stored settings over them. Without a settings path the file
// fields stay empty and the options keep the JobOptions defaults.
void VeldmarkDlg::OnInitDialog() {
    auto* boards = controlAs<QComboBox>(ctl::kBoardList);
    // Entries are added in the order of boards(), so a list index is also an index into that list;
    // OnExecute relies on this.
    for (const std::int32_t board : startup_.boards()) {
        boards->addItem(FormatText(ids::kBoardNumberEntry, board));
    }
    boards->setCurrentIndex(0);

    options_ = JobOptions{};
    controlAs<QCheckBox>(ctl::kChipErase)->setChecked(false);
    controlAs<QCheckBox>(ctl::kSystemData)->setChecked(false);
    SyncSlotRows();

    for (int slot = 0; slot < kSlotCount; ++slot) {
        controlAs<QLineEdit>(ctl::kSlotAddress[slot])
            ->setText(QString::fromUtf8(kImageSlots[slot].defaultAddress));
        controlAs<QLineEdit>(ctl::kSlotFile[slot])->clear();
    }
    if (settingsPath_) {
        const OptionSettings options = ReadOptionSettings(*settingsPath_);
        options_.verifyAfterWrite = options.verify;
        options_.skipUnchanged = options.skipUnchanged;
        const SlotFileNames stored = ReadSettings(*settingsPath_);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            controlAs<QLineEdit>(ctl::kSlotFile[slot])
                ->setText(QString::fromStdString(stored[slot]));
        }
    }

    controlAs<QProgressBar>(ctl::kProgress)->setValue(0);
    // Qt draws the window's icon itself, minimised or not.
    setWindowIcon(icon_);
    control(ctl::kExecute)->setFocus(Qt::OtherFocusReason);
}

// Members go in reverse order, session_ before display_ and controls_. Widgets parented to the
// dialog still exist then, as the QWidget base deletes them later.
VeldmarkDlg::~VeldmarkDlg() = default;

// Passes the texts as typed, including those of disabled rows; slotEnabled in the copied options
// tells which slots are ticked.
void VeldmarkDlg::OnExecute() {
    ExecuteRequest request;
    request.options = options_;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        request.addressTexts[slot] =
            controlAs<QLineEdit>(ctl::kSlotAddress[slot])->text().toStdString();
        request.fileTexts[slot] = controlAs<QLineEdit>(ctl::kSlotFile[slot])->text().toStdString();
    }
    // An index, not a board number: the second entry gives 1. An empty list gives -1.
    request.selectedBoard = controlAs<QComboBox>(ctl::kBoardList)->currentIndex();
    session_.Execute(request, startup_.boards());
}

void VeldmarkDlg::ShowStatus(const QString& text) {
    controlAs<QLineEdit>(ctl::kStatus)->setText(text);
}

// QProgressBar ignores a value outside its range, so without the clamp a position of 130 would
// leave the bar where it stood instead of filling it.
void VeldmarkDlg::ShowProgress(int position) {
    // The bar's range stays 0 to 100: a position above it shows a full bar.
    controlAs<QProgressBar>(ctl::kProgress)->setValue(std::clamp(position, 0, 100));
}

// Does not record which controls were enabled before; UnlockControls works that out again from
// options_.
void VeldmarkDlg::LockControls() {
    for (int id : {ctl::kBoardLabel, ctl::kBoardList, ctl::kRestoreSdk, ctl::kChipErase,
                   ctl::kSystemData, ctl::kAddressHeading, ctl::kFileHeading}) {
        SetEnabled(id, false);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int id : {ctl::kSlotLabel[slot], ctl::kSlotEnable[slot], ctl::kSlotAddress[slot],
                       ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]}) {
            SetEnabled(id, false);
        }
    }
    SetEnabled(ctl::kExecute, false);
    SetEnabled(ctl::kExit, false);
}

void VeldmarkDlg::UnlockControls() {
    SetEnabled(ctl::kBoardLabel, true);
    SetEnabled(ctl::kBoardList, true);
    SetEnabled(ctl::kRestoreSdk, true);
    // In SDK restore mode the option controls stay as LockControls left them, disabled. Otherwise
    // chipErase decides on the system-data box and each slot's flag on its row.
    if (!options_.legacySdkMode) {
        SetOptionControlsEnabled(true);
        if (!options_.chipErase) {
            SetEnabled(ctl::kSystemData, true);
        }
        SyncSlotRows();
    }
    SetEnabled(ctl::kExecute, true);
    SetEnabled(ctl::kExit, true);
}

void VeldmarkDlg::OnCancel() {
    // A running job disables the exit button: then nothing closes the dialog.
    if (!control(ctl::kExit)->isEnabled()) {
        return;
    }
    // Addresses are not stored and start from their defaults next time. The menu options need no
    // saving here, as SetOption writes them at each change.
    if (settingsPath_) {
        SlotFileNames names;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            names[slot] = controlAs<QLineEdit>(ctl::kSlotFile[slot])->text().toStdString();
        }
        WriteSettings(*settingsPath_, names);
    }
    // The qualified call matters: a plain reject() would come back to OnCancel and recurse without
    // end.
    QDialog::reject();
}

void VeldmarkDlg::reject() {
    OnCancel();
}

// Ignoring the event keeps Qt from closing the window by itself, so OnCancel alone decides and the
// file names are saved on this path too.
void VeldmarkDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

// Built anew for each use, so ticks and enabled states match the moment it opens. The caller owns
// the menu.
std::unique_ptr<QMenu> VeldmarkDlg::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const struct {
        int text;
        bool JobOptions::*option;
    } options[] = {{ids::kVerifyMenuItem, &JobOptions::verifyAfterWrite},
                   {ids::kSkipUnchangedMenuItem, &JobOptions::skipUnchanged}};
    for (const auto& [text, option] : options) {
        QAction* item = menu->addAction(LoadText(text));
        item->setCheckable(true);
        item->setChecked(options_.*option);
        // Not while a job runs: the job took the options when it started.
        item->setEnabled(control(ctl::kExecute)->isEnabled());
        // Connected after setChecked, so showing the present state does not count as a change and
        // write the settings. The init-capture copies the member pointer, which is a structured
        // binding.
        connect(item, &QAction::toggled, this,
                [this, option = option](bool on) { SetOption(option, on); });
    }
    const QString about = LoadText(ids::kAboutMenuItem);
    if (!about.isEmpty()) {
        menu->addSeparator();
        menu->addAction(about, this, &VeldmarkDlg::ShowAbout);
    }
    return menu;
}

// The settings call takes both values, so the unchanged one is written along with the new one.
void VeldmarkDlg::SetOption(bool JobOptions::*option, bool on) {
    options_.*option = on;
    if (settingsPath_) {
        WriteOptionSettings(*settingsPath_, {options_.verifyAfterWrite, options_.skipUnchanged});
    }
}

void VeldmarkDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (const auto menu = CreateContextMenu()) {
        // exec returns once the menu has closed, and the menu is deleted after that.
        menu->exec(event->globalPos());
    }
}

void VeldmarkDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

// A partly checked box counts as ticked too.
bool VeldmarkDlg::IsTicked(int id) const {
    return controlAs<QCheckBox>(id)->checkState() != Qt::Unchecked;
}

void VeldmarkDlg::SetEnabled(int id, bool enabled) const {
    control(id)->setEnabled(enabled);
}

}  // namespace veldmark::ui

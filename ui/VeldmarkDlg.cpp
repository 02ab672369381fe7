#include "ui/VeldmarkDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <system_error>

#include "app/VeldmarkApp.h"
#include "flash/JobRunner.h"
#include "job/ExecuteCommand.h"
#include "res/DialogTemplates.h"
#include "ui/CAboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/UiText.h"
#include "ui/settings/SettingsFile.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

VeldmarkDlg::VeldmarkDlg(const VeldmarkApp& app, QWidget* parent)
    : QDialog(parent),
      app_(app),
      context_{job_, systemData_, app.device(), *this, std::string(app.sdkPath.data())},
      icon_(QStringLiteral(":/res/veldmark.xpm")) {
    controls_ = BuildDialog(*this, res::kMainDialog);
    NameControlsForAccessibility();
    ConnectHandlers();
    OnInitDialog();
}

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
        connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    onClick(ctl::kRestoreSdk, [this] { OnRestoreSdkClicked(); });
    onClick(ctl::kChipErase, [this] { OnChipEraseClicked(); });
    onClick(ctl::kSystemData, [this] { OnSystemDataClicked(); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        onClick(ctl::kSlotEnable[slot], [this, slot] { OnSlotEnableClicked(slot); });
        onClick(ctl::kSlotBrowse[slot], [this, slot] { OnBrowseClicked(slot); });
    }
    onClick(ctl::kExecute, [this] { OnExecute(); });
    onClick(ctl::kExit, [this] { reject(); });
}

void VeldmarkDlg::OnInitDialog() {
    settingsPath_ = BuildSettingsPath();

    auto* boards = controlAs<QComboBox>(ctl::kBoardList);
    for (std::int32_t i = 0; i < app_.boardCount; ++i) {
        boards->addItem(FormatText(ids::kBoardNumberEntry, app_.boardNumbers[i]));
    }
    boards->setCurrentIndex(0);

    job_.legacySdkMode = false;
    job_.chipErase = false;
    controlAs<QCheckBox>(ctl::kChipErase)->setChecked(false);
    job_.writeSystemData = false;
    controlAs<QCheckBox>(ctl::kSystemData)->setChecked(false);
    job_.slotEnabled.fill(false);
    SyncSlotRows();

    for (int slot = 0; slot < kSlotCount; ++slot) {
        controlAs<QLineEdit>(ctl::kSlotAddress[slot])
            ->setText(QString::fromUtf8(kImageSlots[slot].defaultAddress));
        controlAs<QLineEdit>(ctl::kSlotFile[slot])->clear();
    }
    if (settingsPath_) {
        const SlotFileNames stored = ReadSettings(*settingsPath_);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            controlAs<QLineEdit>(ctl::kSlotFile[slot])
                ->setText(QString::fromStdString(stored[slot]));
        }
    }

    controlAs<QProgressBar>(ctl::kProgress)->setValue(0);
    // Qt draws the window's icon itself, minimised or not.
    setWindowIcon(icon_);
    job_.sysPartitionStart = kPartitionUnknown;
    job_.sysBlockSize = kPartitionUnknown;
    job_.sysSectorSize = kPartitionUnknown;
    control(ctl::kExecute)->setFocus(Qt::OtherFocusReason);
}

VeldmarkDlg::~VeldmarkDlg() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void VeldmarkDlg::OnExecute() {
    ExecuteRequest request;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        request.addressTexts[slot] =
            controlAs<QLineEdit>(ctl::kSlotAddress[slot])->text().toStdString();
        request.fileTexts[slot] = controlAs<QLineEdit>(ctl::kSlotFile[slot])->text().toStdString();
    }
    request.selectedBoard = controlAs<QComboBox>(ctl::kBoardList)->currentIndex();
    const std::span<const std::int32_t> boards(app_.boardNumbers.data(),
                                               static_cast<std::size_t>(app_.boardCount));
    veldmark::OnExecute(context_, request, boards, [this] { return StartWorker(); });
}

bool VeldmarkDlg::StartWorker() {
    if (worker_.joinable()) {
        worker_.join();  // finished: its last act gave the controls back
    }
    try {
        worker_ = std::thread([this] { JobThreadProc(context_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void VeldmarkDlg::OnCancel() {
    // A running job disables the exit button: then nothing closes the dialog.
    if (!control(ctl::kExit)->isEnabled()) {
        return;
    }
    if (settingsPath_) {
        SlotFileNames names;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            names[slot] = controlAs<QLineEdit>(ctl::kSlotFile[slot])->text().toStdString();
        }
        WriteSettings(*settingsPath_, names);
    }
    QDialog::reject();
}

void VeldmarkDlg::reject() {
    OnCancel();
}

void VeldmarkDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

std::unique_ptr<QMenu> VeldmarkDlg::CreateContextMenu() {
    const QString item = LoadText(ids::kAboutMenuItem);
    if (item.isEmpty()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(item, this, &VeldmarkDlg::ShowAbout);
    return menu;
}

void VeldmarkDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (const auto menu = CreateContextMenu()) {
        menu->exec(event->globalPos());
    }
}

void VeldmarkDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

bool VeldmarkDlg::IsTicked(int id) const {
    return controlAs<QCheckBox>(id)->checkState() != Qt::Unchecked;
}

void VeldmarkDlg::SetEnabled(int id, bool enabled) const {
    control(id)->setEnabled(enabled);
}

}  // namespace veldmark::ui

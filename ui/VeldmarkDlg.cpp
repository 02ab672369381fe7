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

#include "app/VeldmarkApp.h"
#include "res/DialogTemplates.h"
#include "ui/CAboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/UiText.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

VeldmarkDlg::VeldmarkDlg(const VeldmarkApp& app, QWidget* parent)
    : QDialog(parent), app_(app), icon_(QStringLiteral(":/res/veldmark.xpm")) {
    controls_ = BuildDialog(*this, res::kMainDialog);
    NameControlsForAccessibility();
    connect(controlAs<QPushButton>(ctl::kExecute), &QPushButton::clicked, this,
            &VeldmarkDlg::OnExecute);
    connect(controlAs<QPushButton>(ctl::kExit), &QPushButton::clicked, this, &VeldmarkDlg::reject);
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

QCheckBox* VeldmarkDlg::slotEnableBox(int slot) const {
    return controlAs<QCheckBox>(ctl::kSlotEnable[slot]);
}

void VeldmarkDlg::OnInitDialog() {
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

    controlAs<QProgressBar>(ctl::kProgress)->setValue(0);
    // Qt draws the window's icon itself, minimised or not.
    setWindowIcon(icon_);
    job_.sysPartitionStart = kPartitionUnknown;
    job_.sysBlockSize = kPartitionUnknown;
    job_.sysSectorSize = kPartitionUnknown;
    control(ctl::kExecute)->setFocus(Qt::OtherFocusReason);
}

void VeldmarkDlg::SyncSlotRows() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const bool enabled = job_.slotEnabled[slot];
        slotEnableBox(slot)->setChecked(enabled);
        control(ctl::kSlotAddress[slot])->setEnabled(enabled);
        control(ctl::kSlotFile[slot])->setEnabled(enabled);
        control(ctl::kSlotBrowse[slot])->setEnabled(enabled);
    }
}

void VeldmarkDlg::OnExecute() {}

void VeldmarkDlg::OnCancel() {
    // A running job disables the exit button: then nothing closes the dialog.
    if (!control(ctl::kExit)->isEnabled()) {
        return;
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

}  // namespace veldmark::ui

/*
 * Shows the main dialog with Qt widgets and links it both ways with the toolkit-free dialog_.
 * Clicks, menu toggles and close requests go into dialog_, which works on the window through the
 * DialogWindow methods; these find widgets by control id in controls_ and convert between
 * std::string and QString. Closing is a round trip: a request goes to dialog_.OnCancel, and the
 * window ends when EndDialog is called. Calls from a worker thread must pass through
 * SendToDialogThread or PostToDialogThread before they touch a widget.
 */
#include "ui/qt/QtMainDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "res/DialogTemplates.h"
#include "ui/qt/CAboutDlg.h"
#include "ui/qt/DialogBuilder.h"
#include "ui/qt/ImageFileDialog.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/UiText.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

QtMainDialog::QtMainDialog(const StartupFindings& startup, device::DeviceLibrary& device,
                           QWidget* parent)
    : QDialog(parent),
      icon_(QStringLiteral(":/res/veldmark.xpm")),
      dialog_(startup, device, *this) {
    // Fills controls_, which the next two calls search with at(); an id not yet there would throw.
    controls_ = BuildDialog(*this, res::kMainDialog);
    NameControlsForAccessibility();
    ConnectHandlers();
    // Qt draws the window's icon itself, minimised or not.
    setWindowIcon(icon_);
    // Runs last, so that the widgets it may reach through DialogWindow exist and are connected.
    dialog_.OnInitDialog();
}

QtMainDialog::~QtMainDialog() = default;

void QtMainDialog::NameControlsForAccessibility() {
    control(ctl::kBoardList)->setAccessibleName(QStringLiteral("ボード番号"));
    control(ctl::kStatus)->setAccessibleName(QStringLiteral("ステータス"));
    control(ctl::kProgress)->setAccessibleName(QStringLiteral("進捗"));
    // The slot label's text is the stem for its whole row, so a screen reader can tell the rows
    // apart. A label "A" gives "A", "A アドレス", "A ファイル" and "A ...", replacing any name BuildDialog
    // took from a control's own text.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QString label = controlAs<QLabel>(ctl::kSlotLabel[slot])->text();
        control(ctl::kSlotEnable[slot])->setAccessibleName(label);
        control(ctl::kSlotAddress[slot])->setAccessibleName(label + QStringLiteral(" アドレス"));
        control(ctl::kSlotFile[slot])->setAccessibleName(label + QStringLiteral(" ファイル"));
        control(ctl::kSlotBrowse[slot])->setAccessibleName(label + QStringLiteral(" ..."));
    }
}

void QtMainDialog::ConnectHandlers() {
    // QAbstractButton is the common base of push buttons and check boxes, so one helper connects
    // both.
    auto onClick = [this](int id, auto handler) {
        connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    onClick(ctl::kRestoreSdk, [this] { dialog_.OnRestoreSdkClicked(); });
    onClick(ctl::kChipErase, [this] { dialog_.OnChipEraseClicked(); });
    onClick(ctl::kSystemData, [this] { dialog_.OnSystemDataClicked(); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // slot is captured by value, because the loop variable is gone by the time of a click.
        onClick(ctl::kSlotEnable[slot], [this, slot] { dialog_.OnSlotEnableClicked(slot); });
        onClick(ctl::kSlotBrowse[slot], [this, slot] { dialog_.OnBrowseClicked(slot); });
    }
    onClick(ctl::kExecute, [this] { dialog_.OnExecute(); });
    onClick(ctl::kExit, [this] { reject(); });
}

// Does not call QDialog::reject, which would close the window before dialog_ has decided.
void QtMainDialog::reject() {
    dialog_.OnCancel();
}

void QtMainDialog::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window open until dialog_ calls EndDialog.
    event->ignore();
    dialog_.OnCancel();
}

// The menu is built afresh on each call, so its ticks and enabled state match the options at that
// moment.
std::unique_ptr<QMenu> QtMainDialog::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuOption& item : kMenuOptions) {
        QAction* action = menu->addAction(LoadText(item.text));
        action->setCheckable(true);
        // option is a pointer to a JobOptions member, which lets one loop serve every entry of
        // kMenuOptions.
        action->setChecked(options().*item.option);
        action->setEnabled(dialog_.MenuOptionsChangeable());
        // Connected after setChecked, so showing the present state is not taken for a change by
        // the operator.
        connect(action, &QAction::toggled, this,
                [this, option = item.option](bool on) { dialog_.SetMenuOption(option, on); });
    }
    const QString about = LoadText(ids::kAboutMenuItem);
    if (!about.isEmpty()) {
        menu->addSeparator();
        menu->addAction(about, this, &QtMainDialog::ShowAbout);
    }
    return menu;
}

void QtMainDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (const auto menu = CreateContextMenu()) {
        // exec blocks until the menu closes and the choice has been handled; only then is the menu
        // destroyed.
        menu->exec(event->globalPos());
    }
}

bool QtMainDialog::IsTicked(int id) const {
    // A partly checked box counts as ticked too.
    return controlAs<QCheckBox>(id)->checkState() != Qt::Unchecked;
}

void QtMainDialog::SetTicked(int id, bool ticked) {
    // setChecked does not emit clicked, so a change made by the program does not run the click
    // handlers.
    controlAs<QCheckBox>(id)->setChecked(ticked);
}

bool QtMainDialog::IsEnabled(int id) const {
    return control(id)->isEnabled();
}

void QtMainDialog::SetEnabled(int id, bool enabled) {
    control(id)->setEnabled(enabled);
}

// The cast in controlAs is unchecked: the id must belong to a line edit.
std::string QtMainDialog::Text(int id) const {
    return controlAs<QLineEdit>(id)->text().toStdString();
}

void QtMainDialog::SetText(int id, const std::string& text) {
    controlAs<QLineEdit>(id)->setText(QString::fromStdString(text));
}

void QtMainDialog::AddListEntry(int id, const std::string& text) {
    // Qt itself selects the first entry added to an empty list.
    controlAs<QComboBox>(id)->addItem(QString::fromStdString(text));
}

void QtMainDialog::SelectListEntry(int id, int index) {
    controlAs<QComboBox>(id)->setCurrentIndex(index);
}

int QtMainDialog::SelectedListEntry(int id) const {
    // -1 when nothing is selected, as with an empty list.
    return controlAs<QComboBox>(id)->currentIndex();
}

void QtMainDialog::SetBarPosition(int id, int position) {
    controlAs<QProgressBar>(id)->setValue(position);
}

void QtMainDialog::Focus(int id) {
    control(id)->setFocus(Qt::OtherFocusReason);
}

void QtMainDialog::ShowErrorBox(const std::string& text) {
    // The ui:: prefix is needed: inside the class the plain name means this member, not the free
    // function.
    ui::ShowErrorBox(this, QString::fromStdString(text));
}

bool QtMainDialog::AskYesNo(const std::string& text) {
    return ui::AskYesNo(this, QString::fromStdString(text));
}

std::optional<std::string> QtMainDialog::ChooseImageFile() {
    if (const auto path = ui::ChooseImageFile(this)) {
        return path->toStdString();
    }
    return std::nullopt;
}

void QtMainDialog::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void QtMainDialog::EndDialog() {
    // Calls the base class on purpose; the override would only send the request back to
    // dialog_.OnCancel.
    QDialog::reject();
}

// From the worker the action runs on the dialog's thread and the worker waits for it, so the
// worker's calls arrive in order and a box holds the worker.
void QtMainDialog::SendToDialogThread(const std::function<void()>& action) {
    // A blocking queued call to the caller's own thread would deadlock, so there the action runs
    // directly.
    if (QThread::currentThread() == thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(this, action, Qt::BlockingQueuedConnection);
    }
}

// From another thread this returns before the action has run, so the action must own what it uses
// or be sure it outlives the call. On the dialog's thread it runs at once, ahead of actions still
// queued.
void QtMainDialog::PostToDialogThread(std::function<void()> action) {
    if (QThread::currentThread() == thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
    }
}

}  // namespace veldmark::ui

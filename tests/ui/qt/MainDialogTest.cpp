// The main dialog as the operator meets it: its controls, their first state, the keys that
// run and close it, and what assistive tools see.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "res/DialogTemplates.h"
#include "tests/ui/qt/DialogFixture.h"
#include "ui/qt/CAboutDlg.h"
#include "ui/qt/QtMainDialog.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

// Drives one main dialog through its real widgets and checks what the operator meets: the first
// state, tab order, accessible names, keys, the context menu and the options kept for the next
// start. Controls are reached by template id, through get when the widget type matters and through
// control(id) when it does not. Message boxes and the About box run modally inside the click or
// key that raises them, so each test arms its answer before it triggers the box. What the answer
// saw is kept in locals and checked once the box is gone.
class MainDialog : public test::DialogTest {
  protected:
    // The member hides the base function of the same name, so the call has to be qualified. The
    // base part is built first, which makes its dialog ready to point at here.
    MainDialog() : dialog(&DialogTest::dialog()) {}
    QtMainDialog* dialog;
};

TEST_F(MainDialog, StartsWithTheBoardsListedAndEveryOptionOff) {
    auto* boards = get<QComboBox>(ctl::kBoardList);
    // Asserted, so that a wrong list ends the test before its items are read. The boards come in
    // number order: sorted as text, "10" would stand before "2".
    ASSERT_EQ(boards->count(), 2);
    EXPECT_EQ(boards->itemText(0), "2");
    EXPECT_EQ(boards->itemText(1), "10");
    EXPECT_EQ(boards->currentIndex(), 0);

    for (int id : {ctl::kRestoreSdk, ctl::kChipErase, ctl::kSystemData}) {
        EXPECT_FALSE(get<QCheckBox>(id)->isChecked()) << id;
        EXPECT_TRUE(get<QCheckBox>(id)->isEnabled()) << id;
    }
    // One address per slot, read by slot index below: a further slot needs a further entry here,
    // or the loop runs past the array.
    const char* defaults[] = {"00000000", "00200000", "00600000", "01600000", "01800000"};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_FALSE(get<QCheckBox>(ctl::kSlotEnable[slot])->isChecked());
        EXPECT_TRUE(get<QCheckBox>(ctl::kSlotEnable[slot])->isEnabled());
        EXPECT_EQ(get<QLineEdit>(ctl::kSlotAddress[slot])->text(), defaults[slot]);
        EXPECT_TRUE(get<QLineEdit>(ctl::kSlotFile[slot])->text().isEmpty());
        // With its box unticked a slot's address, file and browse controls are all disabled,
        // though the address already shows its default.
        for (int id : {ctl::kSlotAddress[slot], ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]}) {
            EXPECT_FALSE(dialog->control(id)->isEnabled()) << "slot " << slot + 1 << " " << id;
        }
    }
    EXPECT_TRUE(get<QLineEdit>(ctl::kStatus)->text().isEmpty());
    EXPECT_TRUE(get<QLineEdit>(ctl::kStatus)->isReadOnly());
    EXPECT_EQ(get<QProgressBar>(ctl::kProgress)->value(), 0);
    EXPECT_EQ(dialog->windowTitle(), "Veldmark");
    EXPECT_EQ(dialog->job().sysPartitionStart, 0xFFFFFFFFu);
    EXPECT_TRUE(get<QPushButton>(ctl::kExecute)->isDefault());
    // This test never shows the dialog, so no widget has the keyboard yet. focusWidget() names the
    // child that will get it once the window is activated.
    EXPECT_EQ(dialog->focusWidget(), dialog->control(ctl::kExecute));
}

TEST_F(MainDialog, TabFollowsTheTemplateAndEveryTextFitsItsControl) {
    std::vector<QWidget*> expected;
    // The template's own order is the expected tab order, so moving a control there moves it in
    // this test too.
    for (const res::ControlTemplate& control : res::kMainDialog.controls) {
        if (control.tabStop) {
            expected.push_back(dialog->control(control.id));
        }
        QWidget* widget = dialog->control(control.id);
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << "text cut: " << control.text;
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A push button's size hint adds the style's margins, so only the text is measured
            // here. It must be strictly narrower: a 40 pixel text in a 40 pixel button fails.
            EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << "text cut: " << control.text;
        }
    }
    std::vector<QWidget*> chain{expected.front()};
    // Qt links the widgets of a window in a ring, so the walk ends when it is back at the first
    // tab stop.
    for (QWidget* w = expected.front()->nextInFocusChain(); w != expected.front();
         w = w->nextInFocusChain()) {
        // The ring also holds the inner widgets of compound controls, which have another parent,
        // and widgets that Tab skips. Only the focus policy is asked, not the enabled state, so
        // the slot fields count although they start disabled.
        if (w->parentWidget() == dialog && (w->focusPolicy() & Qt::TabFocus)) {
            chain.push_back(w);
        }
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainDialog, EveryControlHasAnAccessibleName) {
    // Fields without a text of their own take the slot's name and the column heading: slot index 2
    // with the address heading gives "cramfs アドレス". The board list shares the name of its label.
    const std::map<int, QString> names = {
        {ctl::kExecute, "実行"},
        {ctl::kExit, "終了"},
        {ctl::kBoardLabel, "ボード番号"},
        {ctl::kBoardList, "ボード番号"},
        {ctl::kRestoreSdk, "従来SDK(SH動作)に戻す"},
        {ctl::kChipErase, "チップ消去"},
        {ctl::kSystemData, "システムデータ設定"},
        {ctl::kAddressHeading, "アドレス"},
        {ctl::kFileHeading, "ファイル"},
        {ctl::kSlotEnable[0], "u-boot"},
        {ctl::kSlotLabel[1], "uImage"},
        {ctl::kSlotAddress[2], "cramfs アドレス"},
        {ctl::kSlotFile[3], "shboot ファイル"},
        {ctl::kSlotBrowse[4], "tq5Locre ..."},
        {ctl::kStatus, "ステータス"},
        {ctl::kProgress, "進捗"},
    };
    for (const auto& [id, name] : names) {
        EXPECT_EQ(dialog->control(id)->accessibleName(), name) << id;
    }
    // The table above is a sample of the slots; this pass covers the whole template, so a new
    // control without a name fails here.
    for (const res::ControlTemplate& control : res::kMainDialog.controls) {
        EXPECT_FALSE(dialog->control(control.id)->accessibleName().isEmpty()) << control.id;
    }
}

TEST_F(MainDialog, EnterInAFieldRunsTheExecuteCommand) {
    dialog->show();
    QSignalSpy executed(get<QPushButton>(ctl::kExecute), &QPushButton::clicked);
    QString shown;
    // Armed before the key press, because the box opens inside keyClick, which returns only after
    // the box is closed.
    const auto answerBox = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    auto* status = get<QLineEdit>(ctl::kStatus);
    status->setFocus();
    // A line edit does not consume Return: the key goes on to the dialog, which clicks its default
    // button.
    QTest::keyClick(status, Qt::Key_Return);
    EXPECT_EQ(executed.count(), 1);
    EXPECT_EQ(shown, "作業が選択されてません") << "nothing is ticked";
    EXPECT_TRUE(dialog->isVisible()) << "the execute button never ends the dialog";
}

// The job's record cannot be made (its folder is a file): one box says so after the job's own,
// and the job's ending is as it was.
TEST_F(MainDialog, ARecordThatCannotBeWrittenIsOneBoxAfterTheJob) {
    // A plain file in the folder's place makes creating anything below it fail whatever rights the
    // test runs with, which a read-only folder would not do for root.
    test::WriteText(dir / "state", "a file where the folder would be");
    test::ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());
    dialog->show();
    QStringList shown;
    QTimer answerEveryBox;  // the two boxes come one after the other
    QObject::connect(&answerEveryBox, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Accepting a box hides it, so the visibility check keeps a later tick from recording
            // the same box twice.
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                shown << box->text();
                box->accept();
            }
        }
    });
    answerEveryBox.start(20);
    get<QCheckBox>(ctl::kSystemData)->click();
    get<QPushButton>(ctl::kExecute)->click();  // board 2 is not attached to the fake
    // The wait keeps the event loop turning, which the timer needs to answer the boxes. The
    // assertion guards the two reads by index below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 5000)) << shown.size();
    EXPECT_EQ(shown[0], "ﾎﾞｰﾄﾞ番号=2 : 接続できません。");
    EXPECT_EQ(shown[1],
              QString::fromStdString((dir / "state" / "veldmark" / "jobs.jsonl").string() +
                                     " : 作業記録の書き込みに失敗しました。"));
    // The failed record must not leave the controls locked: the operator can start the next job.
    EXPECT_TRUE(get<QPushButton>(ctl::kExecute)->isEnabled());
}

TEST_F(MainDialog, EscAndCloseAreRefusedWhileTheExitButtonIsDisabled) {
    dialog->show();
    // The state of the exit button alone decides whether the dialog may close, so no job has to
    // run for this test.
    get<QPushButton>(ctl::kExit)->setEnabled(false);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Esc and the window's close command reach a dialog by different routes, so both are tried.
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());

    get<QPushButton>(ctl::kExit)->setEnabled(true);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    // A closed dialog is only hidden, so the same one can be shown again for the next way out.
    dialog->show();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible()) << "the window's close command";
    dialog->show();
    get<QPushButton>(ctl::kExit)->click();
    EXPECT_FALSE(dialog->isVisible()) << "the exit button";
}

TEST_F(MainDialog, TheContextMenuOffersTheJobOptionsAndTheAboutBox) {
    dialog->show();
    auto menu = dialog->CreateContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    // The empty text is the separator, which counts as an action: the About entry is the fourth,
    // at index 3.
    EXPECT_EQ(texts, (QStringList{"書き込み後に検証する", "変更のないｾｸﾀを書き込まない", "",
                                  "バージョン情報 Veldmark(&A)..."}));
    EXPECT_FALSE(menu->actions()[0]->isChecked()) << "off unless the operator turns it on";
    EXPECT_FALSE(dialog->options().verifyAfterWrite);

    // Ticked, kept in the settings file, and ticked again in the next start's menu.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(dialog->options().verifyAfterWrite);
    EXPECT_FALSE(dialog->options().skipUnchanged);
    // Read straight after the click with the dialog still open: the choice is saved at once, not
    // when the program ends. Both options are written, the untouched one as 0.
    EXPECT_NE(test::ReadText(dir / "Veldmark.ini").find("[Options]\nverify=1\nskipUnchanged=0\n"),
              std::string::npos);
    {
        // A second dialog built from the same startup data and device plays the next start.
        ui::QtMainDialog next(startup, device);
        EXPECT_TRUE(next.options().verifyAfterWrite);
        EXPECT_FALSE(next.options().skipUnchanged);
        EXPECT_TRUE(next.CreateContextMenu()->actions()[0]->isChecked());
    }

    QString shownTitle;
    QTimer::singleShot(50, [&] {  // the About box runs modally: answer it from the loop
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* about = qobject_cast<CAboutDlg*>(top); about && about->isVisible()) {
                shownTitle = about->windowTitle();
                about->accept();
            }
        }
    });
    // Returns only after the About box has closed, so the title is already there for the check.
    menu->actions().back()->trigger();
    EXPECT_EQ(shownTitle, "バージョン情報 Veldmark");
}

TEST(AboutBox, ShowsTheProgramNameAndVersion) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "バージョン情報 Veldmark");
    bool versionShown = false;
    // Found by its prefix, so a new version number needs no change here.
    for (auto* label : about.findChildren<QLabel*>()) {
        versionShown |= label->text().startsWith("Veldmark Version ");
    }
    EXPECT_TRUE(versionShown);
}

}  // namespace
}  // namespace veldmark::ui

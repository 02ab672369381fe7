// The display as the worker drives it from its own thread: every call arrives in order and a
// message box holds the worker until the operator closes it.
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

#include "res/DialogTemplates.h"
#include "res/StringIds.h"
#include "res/StringTable.h"
#include "tests/ui/qt/DialogFixture.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

// Calls the display as a job does and checks what reaches the widgets. In the first test a worker
// thread makes the calls while the test thread, which owns the widgets, runs the event loop; the
// others call from the test thread itself. Boxes are answered by a handler armed beforehand, which
// also notes what was on screen at that moment.
class ProgressDisplay : public test::DialogTest {};

TEST_F(ProgressDisplay, WorkerCallsArriveInOrderAndABoxHoldsTheWorker) {
    dialog().show();
    // Locked first, so that the enabled execute button at the end proves the worker's unlock
    // arrived.
    dialog().display().LockControls();
    QString statusWhileBoxShown;
    QString boxText;
    QString boxTitle;
    const auto answerBox = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        // Read while the box is open. Had the worker not been held, the status could already be
        // the " " it sets after the box.
        statusWhileBoxShown = get<QLineEdit>(ctl::kStatus)->text();
        boxText = box->text();
        boxTitle = box->windowTitle();
        box->accept();
    });
    // Written by the worker and read by the test thread, hence atomic.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        dialog().display().SetStatusText("ﾁｯﾌﾟｲﾚｰｽ ... 0x00020000");
        dialog().display().SetProgressPosition(50);
        dialog().display().ShowErrorBox(ids::kChipEraseFailed,
                                        "ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。");
        dialog().display().SetStatusText(" ");
        dialog().display().UnlockControls();
        done = true;
    });
    // Joining at once would hang: the worker waits for a box that only this thread's event loop
    // can show and close.
    while (!done) {
        QTest::qWait(5);
    }
    worker.join();
    EXPECT_EQ(statusWhileBoxShown, "ﾁｯﾌﾟｲﾚｰｽ ... 0x00020000") << "the worker waited on the box";
    EXPECT_EQ(boxText, "ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。");
    EXPECT_EQ(boxTitle, "veldmark");
    EXPECT_EQ(get<QLineEdit>(ctl::kStatus)->text(), " ");
    EXPECT_EQ(get<QProgressBar>(ctl::kProgress)->value(), 50);
    EXPECT_TRUE(get<QPushButton>(ctl::kExecute)->isEnabled());
}

// The question tells the operator to press [はい] or [いいえ]: the buttons must read so.
TEST_F(ProgressDisplay, TheQuestionsButtonsReadAsItsTextNamesThem) {
    dialog().show();
    const std::string question = res::Format(ids::kMayDestroyFollowingArea, "BINﾌｧｲﾙ1");
    ASSERT_NE(question.find("[はい]"), std::string::npos);
    QString yes;
    QString no;
    const auto answerBox = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        // Only the start is compared, as a button's text may go on with a shortcut such as "(&Y)".
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(dialog().display().AskYesNo(question));
    EXPECT_TRUE(yes.startsWith("はい")) << yes.toStdString();
    EXPECT_TRUE(no.startsWith("いいえ")) << no.toStdString();
}

TEST_F(ProgressDisplay, BarPositionsAboveTheRangeShowAFullBar) {
    // QProgressBar ignores a value outside its range and would keep the old position, so 150 has
    // to be cut to 100 before it gets there.
    dialog().display().SetProgressPosition(150);
    EXPECT_EQ(get<QProgressBar>(ctl::kProgress)->value(), 100);
    dialog().display().SetProgressPosition(0);
    EXPECT_EQ(get<QProgressBar>(ctl::kProgress)->value(), 0);
}

}  // namespace
}  // namespace veldmark::ui

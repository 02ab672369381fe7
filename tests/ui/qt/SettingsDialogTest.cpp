// The dialog remembers the five file names between runs through "Veldmark.ini" in the folder it
// was started from.
#include <sys/stat.h>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "res/DialogTemplates.h"
#include "tests/ui/qt/DialogFixture.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

// A slot is a zero-based index here, so slot 0 belongs to section [BIN1] and slot 3 to [BIN4].
// ini() returns the whole file, which lets the tests compare the order of sections as well as
// their values.
class DialogSettings : public test::DialogTest {
  protected:
    std::string ini() { return test::ReadText(dir / "Veldmark.ini"); }
    void SetFile(int slot, const QString& text) {
        get<QLineEdit>(ctl::kSlotFile[slot])->setText(text);
    }
};

TEST_F(DialogSettings, FieldsAreReadAtStartAndWrittenAtClose) {
    test::WriteText(dir / "Veldmark.ini",
                    "[Line]\nname=A\n[BIN3]\nfile=/old/cramfs.bin\n[BIN4]\nfile=/old/shboot.bin\n");
    // The file has to exist before the first dialog() call, because the fields take their names at
    // start.
    dialog().show();
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[2])->text(), "/old/cramfs.bin");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[3])->text(), "/old/shboot.bin");
    EXPECT_TRUE(get<QLineEdit>(ctl::kSlotFile[0])->text().isEmpty());

    SetFile(0, "images/u-boot.bin");  // typed by hand, relative
    SetFile(2, "");                   // emptied: the old entry stays
    SetFile(3, "/new/shboot.bin");
    // Unticked and even disabled rows are remembered too.
    get<QCheckBox>(ctl::kRestoreSdk)->click();
    get<QPushButton>(ctl::kExit)->click();
    EXPECT_FALSE(dialog().isVisible());
    // [Line] and the emptied slot's [BIN3] stay, [BIN4] changes in place, and [BIN1], which had no
    // section, is added at the end. Slots 1 and 4 never held a name, so they get no section.
    EXPECT_EQ(ini(),
              "[Line]\nname=A\n[BIN3]\nfile=/old/cramfs.bin\n[BIN4]\nfile=/new/shboot.bin\n"
              "[BIN1]\nfile=images/u-boot.bin\n");
}

TEST_F(DialogSettings, TheFileStaysInTheStartFolderWhenTheDirectoryChanges) {
    // Called for its effect alone: the dialog must start before the directory changes below.
    dialog();
    test::TempDir elsewhere;
    // Declared after elsewhere and so destroyed before it, while that folder still exists.
    test::InDirectory moved(elsewhere.path());
    SetFile(1, "/img/uImage.bin");
    dialog().close();
    EXPECT_EQ(ini(), "[BIN2]\nfile=/img/uImage.bin\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "Veldmark.ini"));
}

TEST_F(DialogSettings, AReadOnlyFileClosesTheDialogWithoutAMessage) {
    test::WriteText(dir / "Veldmark.ini", "[BIN1]\nfile=/a.bin\n");
    chmod((dir / "Veldmark.ini").c_str(), 0444);
    dialog().show();
    SetFile(0, "/b.bin");
    bool messageShown = false;
    // Accepting the box keeps a modal one from blocking the test, so a failure shows up in the
    // flag instead of as a hang.
    const auto watchForBox = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        messageShown = true;
        box->accept();
    });
    dialog().close();
    // Runs the event loop a little longer, so that a box shown late is still noticed before the
    // flag is checked.
    QTest::qWait(60);
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(messageShown);
    EXPECT_EQ(ini(), "[BIN1]\nfile=/a.bin\n");
}

TEST_F(DialogSettings, BrowseFillsOnlyItsSlotWithTheFullPathAndCancelChangesNothing) {
    test::WriteText(dir / "shboot.bin", "x");
    const QString chosen = QString::fromStdString((dir / "shboot.bin").string());
    dialog().show();
    // click() does nothing on a disabled button, so the row is ticked before its browse button is
    // used.
    get<QCheckBox>(ctl::kSlotEnable[3])->click();
    SetFile(1, "/keep/uImage.bin");

    const auto pickFile = test::AnswerWhenShown<QFileDialog>([&](QFileDialog* files) {
        // Typed as the operator would: the folder's listing may still be loading.
        files->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();  // as the OK button does
    });
    get<QPushButton>(ctl::kSlotBrowse[3])->click();
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[3])->text(), chosen);
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[1])->text(), "/keep/uImage.bin");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotAddress[3])->text(), "01600000");

    // A name other than the chosen one, so that a cancel which filled in the earlier choice again
    // would be seen.
    SetFile(3, "/before.bin");
    const auto cancelPicker =
        test::AnswerWhenShown<QFileDialog>([](QFileDialog* files) { files->reject(); });
    get<QPushButton>(ctl::kSlotBrowse[3])->click();
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[3])->text(), "/before.bin");
}

}  // namespace
}  // namespace veldmark::ui

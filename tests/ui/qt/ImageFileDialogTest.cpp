// The browse dialog, driven as an operator would: what each file type choice lists, and which
// path a typed or picked name gives.
#include "ui/qt/ImageFileDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <set>

#include "tests/ui/qt/DialogFixture.h"

namespace veldmark::ui {
namespace {

class ImageFileDialog : public ::testing::Test {
  protected:
    ImageFileDialog() {
        for (const char* name : {"uImage", "u-boot.bin", "notes.txt"}) {
            test::WriteText(dir / name, "x");
        }
        std::filesystem::create_directory(dir / "sub");
    }

    // The names the dialog's own view lists in its folder, once the folder has been read.
    static std::set<std::string> Listed(QFileDialog* files) {
        auto* view = files->findChild<QListView*>(QStringLiteral("listView"));
        std::set<std::string> names;
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(folder); ++row) {
            names.insert(view->model()->index(row, 0, folder).data().toString().toStdString());
        }
        return names;
    }

    QString Folder() const { return QString::fromStdString(dir.path().string()); }

    test::TempDir dir;
};

TEST_F(ImageFileDialog, AllFilesListsNamesWithoutADotAndKeepsItsText) {
    std::set<std::string> binListing;
    std::set<std::string> allListing;
    QStringList choices;
    int ticksAfterChoice = 0;
    const auto look = test::AnswerWhenShown<QFileDialog>([&](QFileDialog* files) {
        auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (files->directory().absolutePath() != Folder()) {
            files->setDirectory(Folder());
            return;
        }
        // The folder is read in the background: wait until the .bin file shows.
        if (!Listed(files).count("u-boot.bin")) {
            return;
        }
        if (binListing.empty()) {
            binListing = Listed(files);
            for (int i = 0; i < types->count(); ++i) {
                choices << types->itemText(i);
            }
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);  // the operator picks the second choice
            return;
        }
        // The new choice is applied from the event loop: give it up to a second.
        if (Listed(files).count("uImage") || ++ticksAfterChoice > 50) {
            allListing = Listed(files);
            files->reject();
        }
    });
    EXPECT_FALSE(ChooseImageFile(nullptr));
    EXPECT_EQ(choices, (QStringList{"Absolute File (*.bin)", "all (*.*)"}));
    EXPECT_EQ(binListing, (std::set<std::string>{"sub", "u-boot.bin"}));
    EXPECT_EQ(allListing, (std::set<std::string>{"sub", "u-boot.bin", "uImage", "notes.txt"}));
}

TEST_F(ImageFileDialog, AnExistingNameIsTakenAsItIsAndBinGoesOnlyToANewNameWithoutOne) {
    const struct {
        const char* typed;
        const char* result;  // in the folder
        const char* asked;   // the name the create question names; empty: no question
    } cases[] = {
        {"uImage", "uImage", ""},
        {"u-boot.bin", "u-boot.bin", ""},
        {"u-boot", "u-boot.bin", ""},  // does not exist as typed, exists with ".bin"
        {"zImage", "zImage.bin", "zImage.bin"},
        {"kernel.img", "kernel.img", "kernel.img"},
    };
    for (const auto& c : cases) {
        const auto type = test::AnswerWhenShown<QFileDialog>([&](QFileDialog* files) {
            files->setDirectory(Folder());
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromUtf8(c.typed));
            static_cast<QDialog*>(files)->accept();  // as the OK button does
        });
        QString asked;
        const auto answer = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        const auto chosen = ChooseImageFile(nullptr);
        ASSERT_TRUE(chosen) << c.typed;
        EXPECT_EQ(chosen->toStdString(), (dir / c.result).string()) << c.typed;
        if (*c.asked == '\0') {
            EXPECT_TRUE(asked.isEmpty()) << c.typed << ": asked " << asked.toStdString();
        } else {
            EXPECT_TRUE(asked.startsWith(QString::fromStdString((dir / c.asked).string()) + "\n"))
                << c.typed << ": asked " << asked.toStdString();
        }
    }
}

}  // namespace
}  // namespace veldmark::ui

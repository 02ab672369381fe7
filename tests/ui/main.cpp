// Dialog tests run on Qt's offscreen platform unless a display is asked for, with Qt's texts
// in Japanese as the program has them.
#include <gtest/gtest.h>
#include <QApplication>

#include "tests/support/TempDir.h"
#include "ui/qt/QtTexts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Job records of the dialog's jobs go to a folder of the run's own, removed at its end.
    const veldmark::test::TempDir state;
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path().string()));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldmark"));
    // As the program starts: Qt's own texts in Japanese.
    veldmark::ui::InstallJapaneseQtTexts(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

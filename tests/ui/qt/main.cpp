// Dialog tests run on Qt's offscreen platform unless a display is asked for, with Qt's texts
// in Japanese as the program has them.
#include <gtest/gtest.h>
#include <QApplication>
#include <filesystem>

#include "tests/support/TempDir.h"
#include "ui/qt/QtTexts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A home of the run's own, removed at its end: the dialogs' jobs' records, what Qt keeps (the
    // file dialog's history, its runtime folder) never reach the home of whoever runs the tests,
    // and no D-Bus session is started for them.
    const veldmark::test::TempDir home;
    const auto put = [&home](const char* name, const char* below) {
        const auto folder = home.path() / below;
        std::filesystem::create_directories(folder);
        qputenv(name, QByteArray::fromStdString(folder.string()));
    };
    put("HOME", ".");
    put("XDG_CONFIG_HOME", ".config");
    put("XDG_DATA_HOME", ".local/share");
    put("XDG_STATE_HOME", ".local/state");
    put("XDG_CACHE_HOME", ".cache");
    put("XDG_RUNTIME_DIR", "runtime");
    std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldmark"));
    // As the program starts: Qt's own texts in Japanese.
    veldmark::ui::InstallJapaneseQtTexts(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

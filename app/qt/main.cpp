// Veldmark's entry point: loads the board access library, checks the SDK installation and the
// attached boards, and runs the main dialog until the operator closes it.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "ui/dialog/WindowStartup.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/QtMainDialog.h"
#include "ui/qt/QtTexts.h"

namespace {

constexpr const char* kHelp =
    "Usage: veldmark [OPTION]... [QT-OPTION]...\n"
    "Writes a KRV board's Linux software set into its NOR flash and SPI flash through the board\n"
    "access library, keeping the board's identity record (serial number, MAC address), and\n"
    "restores the vendor SDK on request. The window's texts are Japanese, as the bench's.\n"
    "\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are taken as well.\n"
    "\n"
    "The companion command veldmark-cli runs the same jobs from a shell; tq5bench makes a\n"
    "simulated bench.\n"
    "\n"
    "Exit status:\n"
    "  0   the window was closed, or start-up ended after its box (3019, 3020)\n"
    "  1   the board access library could not be loaded\n"
    "\n"
    "Environment:\n"
    "  VELDMARK_REGISTRY   the registry file naming the SDK (default /etc/veldmark/registry.reg)\n"
    "  XDG_STATE_HOME      the job record's folder is veldmark in it (default ~/.local/state)\n"
    "  TQ5LINK_BENCH       the simulated bench's folder, for the simulated board access library\n"
    "\n"
    "Files:\n"
    "  Veldmark.ini   the five image file names and the job options, in the current folder\n"
    "  $XDG_STATE_HOME/veldmark/jobs.jsonl   the job record, one JSON line per job\n"
    "  /etc/veldmark/registry.reg   the registry file, unless VELDMARK_REGISTRY names another\n"
    "\n"
    "Examples:\n"
    "  $ tq5bench demo --dir ~/veldmark-demo\n"
    "  $ cd ~/veldmark-demo && TQ5LINK_BENCH=$PWD/bench VELDMARK_REGISTRY=$PWD/registry.reg "
    "veldmark\n";

// --help and --version are answered before the window's start, so they need no display.
bool AnsweredFromCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("veldmark %s\n", VELDMARK_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnsweredFromCommandLine(argc, argv)) {
        return 0;
    }
    QApplication application(argc, argv);
    // Every message box carries the program file's name without its extension.
    QApplication::setApplicationName(
        QFileInfo(QApplication::applicationFilePath()).completeBaseName());
    // Before the first box: its buttons read as the window's texts name them.
    veldmark::ui::InstallJapaneseQtTexts(application);

    const veldmark::ui::WindowStartup started = veldmark::ui::StartWindow();
    if (!started.failureText.empty()) {
        // No window exists yet, so the box has no owner.
        veldmark::ui::ShowErrorBox(nullptr, QString::fromStdString(started.failureText));
        return started.exitStatus;
    }
    veldmark::ui::QtMainDialog dialog(started.findings, *started.library);
    dialog.exec();
    return 0;
}

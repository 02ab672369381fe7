// Veldmark's entry point: loads the board access library, checks the SDK installation and the
// attached boards, and runs the main dialog until the operator closes it.
#include <QApplication>
#include <QFileInfo>

#include "device/DeviceLibraryLoader.h"
#include "job/Startup.h"
#include "res/StringIds.h"
#include "ui/MessageBoxes.h"
#include "ui/QtTexts.h"
#include "ui/UiText.h"
#include "ui/VeldmarkDlg.h"

namespace {

QString LoadFailureText(const veldmark::device::DeviceLibraryLoadError& error) {
    using veldmark::ui::FormatText;
    namespace ids = veldmark::ids;
    if (error.missingFunction.empty()) {
        return FormatText(ids::kLibraryMissing, error.library, error.detail);
    }
    return FormatText(ids::kLibraryFunctionMissing, error.library, error.missingFunction);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Every message box carries the program file's name without its extension.
    QApplication::setApplicationName(
        QFileInfo(QApplication::applicationFilePath()).completeBaseName());
    // Before the first box: its buttons read as the window's texts name them.
    veldmark::ui::InstallJapaneseQtTexts(application);

    veldmark::device::DeviceLibraryLoadError error;
    const auto library = veldmark::device::LoadDeviceLibrary(error);
    if (!library) {
        veldmark::ui::ShowErrorBox(nullptr, LoadFailureText(error));
        return 1;
    }

    veldmark::StartupFindings startup;
    if (const int message = veldmark::CheckInstallationAndEnumerate(*library, startup);
        message != 0) {
        // No window exists yet, so the box has no owner.
        veldmark::ui::ShowErrorBox(nullptr, veldmark::ui::LoadText(message));
        return 0;
    }
    veldmark::ui::VeldmarkDlg dialog(startup, *library);
    dialog.exec();
    return 0;
}

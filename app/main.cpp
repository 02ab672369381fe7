// Veldmark's entry point: loads the board access library and runs the main window.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "device/DeviceLibraryLoader.h"

namespace {

QString LoadFailureText(const veldmark::device::DeviceLibraryLoadError& error) {
    const QString what = error.missingFunction.empty()
                             ? QStringLiteral("デバイスライブラリ %1 を読み込めません。")
                                   .arg(QString::fromStdString(error.library))
                             : QStringLiteral("デバイスライブラリ %1 に関数 %2 がありません。")
                                   .arg(QString::fromStdString(error.library),
                                        QString::fromStdString(error.missingFunction));
    return what + QStringLiteral("Veldmarkを終了します。\n\n") +
           QString::fromStdString(error.detail);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Message boxes carry the program file's name without its extension.
    QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName());

    veldmark::device::DeviceLibraryLoadError error;
    const auto library = veldmark::device::LoadDeviceLibrary(error);
    if (!library) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                        LoadFailureText(error), QMessageBox::Ok);
        box.exec();
        return 1;
    }

    QDialog window;
    window.setWindowTitle(QStringLiteral("Veldmark"));
    window.resize(520, 480);
    window.exec();
    return 0;
}

/*
 * Asks the user for an image file and returns its absolute path, reopening the same dialog until a
 * name is accepted or the dialog is cancelled, which yields nothing.
 */
#include "ui/ImageFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "res/StringIds.h"
#include "ui/UiText.h"

namespace veldmark::ui {

std::optional<QString> ChooseImageFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be typed; one that does not exist is asked about below.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Absolute File (*.bin)"), QStringLiteral("all (*.*)")});
    dialog.selectNameFilter(QStringLiteral("Absolute File (*.bin)"));
    // Completes a name typed without a suffix, so "image" becomes "image.bin" before the existence
    // test.
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) {
            continue;
        }
        const QString path = QFileInfo(chosen.front()).absoluteFilePath();
        // An existing file needs no question.
        if (QFileInfo::exists(path)) {
            return path;
        }
        QMessageBox ask(QMessageBox::Warning, dialog.windowTitle(),
                        FormatText(ids::kCreateFilePrompt, path.toStdString()),
                        QMessageBox::Yes | QMessageBox::No, &dialog);
        // Any answer but Yes leads back to the file dialog. After Yes the returned path may name
        // no file, so callers must be ready for that.
        if (ask.exec() == QMessageBox::Yes) {
            return path;  // the name is taken; no file is created here
        }
    }
    return std::nullopt;
}

}  // namespace veldmark::ui

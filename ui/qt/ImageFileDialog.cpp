#include "ui/qt/ImageFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>

#include "res/StringIds.h"
#include "ui/qt/UiText.h"

namespace veldmark::ui {

namespace {

const QString kBinFilter = QStringLiteral("Absolute File (*.bin)");
const QString kAllFilter = QStringLiteral("all (*.*)");
const QString kDefaultSuffix = QStringLiteral(".bin");

// "*.*" is the Windows way of saying every file, but Qt matches it literally, as names with a
// dot, and boot images here are often named without one ("uImage", "u-boot"). Under that choice
// the dialog's own model is told to list every file; the choice keeps its text.
void ListEveryFileUnderAll(QFileDialog& dialog) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) {
        return;
    }
    // Emitted after the dialog has applied the choice's own patterns.
    QObject::connect(&dialog, &QFileDialog::filterSelected, model, [model](const QString& filter) {
        if (filter == kAllFilter) {
            model->setNameFilters({QStringLiteral("*")});
        }
    });
}

// A name that exists is taken as it is; ".bin" goes only to a name without an extension that
// does not exist as typed.
QString WithDefaultSuffix(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.fileName().contains(QLatin1Char('.'))) {
        return path;
    }
    return path + kDefaultSuffix;
}

}  // namespace

std::optional<QString> ChooseImageFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be typed; one that does not exist is asked about below.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({kBinFilter, kAllFilter});
    dialog.selectNameFilter(kBinFilter);
    ListEveryFileUnderAll(dialog);
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) {
            continue;
        }
        const QString path = WithDefaultSuffix(QFileInfo(chosen.front()).absoluteFilePath());
        if (QFileInfo::exists(path)) {
            return path;
        }
        QMessageBox ask(QMessageBox::Warning, dialog.windowTitle(),
                        FormatText(ids::kCreateFilePrompt, path.toStdString()),
                        QMessageBox::Yes | QMessageBox::No, &dialog);
        if (ask.exec() == QMessageBox::Yes) {
            return path;  // the name is taken; no file is created here
        }
    }
    return std::nullopt;
}

}  // namespace veldmark::ui

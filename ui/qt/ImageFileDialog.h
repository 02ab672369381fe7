// The browse buttons' file-open dialog.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace veldmark::ui {

// Asks for an image file: "*.bin" files first, every file (dotless names too) as the second
// choice. An existing file is taken by its own path; ".bin" is added to a name typed without an
// extension that does not exist, and a question comes before a name that does not exist is
// taken. The full path, or nothing when the operator cancels.
std::optional<QString> ChooseImageFile(QWidget* owner);

}  // namespace veldmark::ui

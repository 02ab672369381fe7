// The browse buttons' file-open dialog.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace veldmark::ui {

// Asks for an image file: "*.bin" files first, all files as the second choice, ".bin" added to
// a name typed without an extension, and a question before a name that does not exist is
// taken. The full path, or nothing when the operator cancels.
std::optional<QString> ChooseImageFile(QWidget* owner);

}  // namespace veldmark::ui

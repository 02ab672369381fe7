// The string table's texts as the widgets take them.
#pragma once

#include <QString>

#include "res/StringTable.h"

namespace veldmark::ui {

inline QString LoadText(int id) {
    const std::string_view text = res::LoadString(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename... Args>
QString FormatText(int id, const Args&... args) {
    return QString::fromStdString(res::Format(id, args...));
}

}  // namespace veldmark::ui

// The pages' own files, built into the program: nothing else is ever served, and a line with
// no internet has every script and style the pages need.
#pragma once

#include <string_view>

namespace veldmark::web {

struct Asset {
    std::string_view path;  // as requested: "/", "/assets/app.js"
    std::string_view type;  // its Content-Type
    std::string_view bytes;
};

// The asset served at path, or null.
const Asset* FindAsset(std::string_view path);

}  // namespace veldmark::web

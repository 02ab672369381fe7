# Writes OUTPUT, a C++ source defining veldmark::web::FindAsset over the files given: each
# ASSETS entry is "URL-PATH|CONTENT-TYPE|FILE". Run at build time (cmake -P), so an edited page
# is rebuilt into the program.
string(REPLACE "," ";" entries "${ASSETS}")
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 url)
    list(GET parts 1 type)
    list(GET parts 2 file)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "const char kAsset${index}[] = {${bytes} 0};\n")
    string(APPEND table "    {\"${url}\", \"${type}\", {kAsset${index}, ${size}}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedAssets.cmake from web/assets: edit those files.
#include \"web/Assets.h\"

namespace veldmark::web {
namespace {

${arrays}
const Asset kAssets[] = {
${table}};

}  // namespace

const Asset* FindAsset(std::string_view path) {
    for (const Asset& asset : kAssets) {
        if (asset.path == path) {
            return &asset;
        }
    }
    return nullptr;
}

}  // namespace veldmark::web
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")

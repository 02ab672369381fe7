# The library headers that cost the most to read (JSON, CLI11, GoogleTest, Qt) are read once per
# target, precompiled, rather than once per file: most of a file's compile time went on them.
# VELDMARK_PRECOMPILE=OFF builds without, which shows a file that forgot an include.
option(VELDMARK_PRECOMPILE "Precompile the heavy library headers of each target" ON)

function(veldmark_heavy_headers target)
    if(VELDMARK_PRECOMPILE)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# VELDMARK_UNITY compiles each target as a few files that each include up to 16 of its sources:
# what those sources share (the headers, the templates they instantiate, the sanitizers' code
# around them) is compiled once per batch rather than once per source, which took the sanitizer
# build from ten minutes to under four. scripts/build.sh turns it on; it is off for an editor's
# build, where one file changed should compile one file. Two sources of one target may then not
# both keep a name of the same spelling to themselves (an anonymous namespace's constant).
option(VELDMARK_UNITY "Compile each target in batches of its sources" OFF)
if(VELDMARK_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

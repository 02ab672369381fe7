# The library headers that cost the most to read (JSON, CLI11, GoogleTest, Qt) are read once per
# target, precompiled, rather than once per file: most of a file's compile time went on them.
# VELDMARK_PRECOMPILE=OFF builds without, which shows a file that forgot an include.
option(VELDMARK_PRECOMPILE "Precompile the heavy library headers of each target" ON)

function(veldmark_heavy_headers target)
    if(VELDMARK_PRECOMPILE)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# The library headers that cost the most to read (JSON, CLI11, GoogleTest, Qt) are read once per
# target, precompiled, rather than once per file: most of a file's compile time went on them.
# VELDMARK_PRECOMPILE=OFF builds without, which shows a file that forgot an include. A batched
# build (VELDMARK_UNITY) reads them once per batch already, a few times per target, and there
# precompiling them cost more than it saved (the demo's targets: 70 s with, 55 s without).
option(VELDMARK_PRECOMPILE "Precompile the heavy library headers of each target" ON)

function(veldmark_heavy_headers target)
    if(VELDMARK_PRECOMPILE AND NOT VELDMARK_UNITY)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

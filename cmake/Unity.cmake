# VELDMARK_UNITY compiles each target as a few files that each include up to 16 of its sources:
# what those sources share (the headers, the templates they instantiate, the sanitizers' code
# around them) is compiled once per batch rather than once per source, which took the sanitizer
# build from ten minutes to under four. scripts/build.sh turns it on; it is off for an editor's
# build, where one file changed should compile one file. Two sources of one target may then not
# both keep a name of the same spelling to themselves (an anonymous namespace's constant).
#
# The batch files name their sources from the checkout's root ("store/Schema.cpp", found through
# the include path every target has), where CMake's own unity build writes absolute paths: the
# same sources in another checkout then make the same batch files, and ccache, whose base folder
# is the checkout, finds them compiled already. A target that Qt's moc reads (AUTOMOC) keeps
# CMake's own batches, which moc understands. A source marked SKIP_UNITY_BUILD_INCLUSION is
# compiled alone, as in CMake's own, and so is one the build writes (a build folder may lie
# inside the checkout).
option(VELDMARK_UNITY "Compile each target in batches of its sources" OFF)
set(VELDMARK_UNITY_BATCH 16)

function(veldmark_unity_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
        return()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${VELDMARK_UNITY_BATCH})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(batched "")
    set(kept "")
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
        get_source_file_property(alone "${source}" DIRECTORY "${folder}"
            SKIP_UNITY_BUILD_INCLUSION)
        # A source made at build time stays out: a batch that includes it would not wait for it.
        string(FIND "${path}" "${CMAKE_BINARY_DIR}/" inBuild)
        if(source MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\." AND NOT alone
                AND NOT inBuild EQUAL 0)
            list(APPEND batched "${relative}")
        else()
            list(APPEND kept "${source}")
        endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        return()
    endif()
    set(batch 0)
    set(content "")
    set(inBatch 0)
    foreach(relative IN LISTS batched)
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR inBatch "${inBatch} + 1")
        if(inBatch EQUAL VELDMARK_UNITY_BATCH)
            veldmark_write_batch(${target} ${batch} "${content}" kept)
            math(EXPR batch "${batch} + 1")
            set(content "")
            set(inBatch 0)
        endif()
    endforeach()
    if(inBatch GREATER 0)
        veldmark_write_batch(${target} ${batch} "${content}" kept)
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# Writes a batch file (only when its text changed, so that nothing is compiled again for
# nothing) and adds it to the list named by out.
function(veldmark_write_batch target number content out)
    set(file "${CMAKE_BINARY_DIR}/unity/${target}_${number}.cpp")
    set(text "// Made by cmake/Unity.cmake: sources of ${target}, compiled as one.\n${content}")
    if(EXISTS "${file}")
        file(READ "${file}" old)
    else()
        set(old "")
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${file}" "${text}")
    endif()
    set(list ${${out}})
    list(APPEND list "${file}")
    set(${out} ${list} PARENT_SCOPE)
endfunction()

# Every target of the tree's own folders (not those of libraries built along, GoogleTest's), once
# the top folder is read to its end (its early returns included), when every target has its
# sources.
function(veldmark_unity_batches)
    get_property(folders DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
    foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" ${folders})
        string(FIND "${folder}" "${CMAKE_SOURCE_DIR}" at)
        if(NOT at EQUAL 0)
            continue()
        endif()
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            veldmark_unity_target(${target})
        endforeach()
    endforeach()
endfunction()
if(VELDMARK_UNITY)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL veldmark_unity_batches)
endif()

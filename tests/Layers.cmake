# Fails when a source file includes a folder above its own: the layers point one way.
#   cmake -DSOURCE_DIR=<checkout> -P Layers.cmake
cmake_minimum_required(VERSION 3.25)
# Each layer with the layers it may include besides itself. A layer is a top folder, or one of
# ui/'s folders: the two windows above the toolkit-free dialog, the dialog above the settings
# file and the session. The job model is below the chip steps, the steps below the session the
# front ends call, the record store beside the steps below the session, the station (a front end
# the command starts) above the session, its web page and API above the station. No layer
# includes the tests' folder.
set(layers platform res device job flash store session station web ui/settings ui/dialog ui/qt ui/win32 cli app)
set(engine "device;platform;res")
set(allowed_platform "")
set(allowed_res "")
set(allowed_device "platform;res")
set(allowed_job "${engine}")
set(allowed_flash "job;${engine}")
set(allowed_store "platform;res")
set(allowed_session "store;flash;job;${engine}")
set(allowed_station "session;store;flash;job;${engine}")
set(allowed_web "station;session;store;flash;job;${engine}")
set(allowed_ui/settings "job;platform;res")
set(allowed_ui/dialog "ui/settings;session;store;flash;job;${engine}")
set(allowed_ui/qt "ui/dialog;ui/settings;session;store;flash;job;${engine}")
set(allowed_ui/win32 "ui/dialog;ui/settings;session;store;flash;job;${engine}")
set(allowed_cli "web;station;session;store;flash;job;${engine}")
set(allowed_app "ui/qt;ui/win32;ui/dialog;session;store;flash;job;${engine}")

# The layer of an included path "a/b/file.h": "a/b" when that is a layer, otherwise "a".
function(layer_of path result)
    string(REGEX REPLACE "^([a-z0-9_]+)/.*" "\\1" top "${path}")
    string(REGEX REPLACE "^([a-z0-9_]+/[a-z0-9_]+)/.*" "\\1" second "${path}")
    if(second IN_LIST layers)
        set(${result} "${second}" PARENT_SCOPE)
    else()
        set(${result} "${top}" PARENT_SCOPE)
    endif()
endfunction()

set(faults "")
foreach(layer ${layers})
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(source ${sources})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        layer_of("${shown}" own)
        if(NOT own STREQUAL layer)
            continue()  # a deeper layer's file, checked as that layer
        endif()
        file(STRINGS "${source}" includes REGEX "^#include \"[a-z0-9_]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            layer_of("${included}" target)
            if(NOT target STREQUAL layer AND NOT target IN_LIST allowed_${layer})
                string(APPEND faults "  ${shown}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that run up the layers:\n${faults}")
endif()

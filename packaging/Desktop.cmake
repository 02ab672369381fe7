# What a desktop and man(1) find once Veldmark is installed: the desktop entry, the icon in the
# hicolor theme at 32 and 128 pixels (made at build time from the window's own icon) and the
# manual pages, made by help2man from each program's --help and --version.

if(VELDMARK_BUILD_GUI)
    add_executable(veldmark-icon packaging/MakeIcon.cpp)
    target_link_libraries(veldmark-icon PRIVATE Qt6::Gui)
    set(icons)
    foreach(size 32 128)
        set(icon "${CMAKE_BINARY_DIR}/icons/${size}/veldmark.png")
        add_custom_command(OUTPUT "${icon}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}"
            COMMAND veldmark-icon "${CMAKE_SOURCE_DIR}/res/veldmark.xpm" ${size} "${icon}"
            DEPENDS veldmark-icon "${CMAKE_SOURCE_DIR}/res/veldmark.xpm"
            COMMENT "Icon ${size}x${size}")
        install(FILES "${icon}"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
        list(APPEND icons "${icon}")
    endforeach()
    add_custom_target(veldmark-icons ALL DEPENDS ${icons})
    install(FILES packaging/veldmark.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endif()

# Sanitizer builds would run instrumented programs to make them: the normal build makes them.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT VELDMARK_SANITIZE AND NOT VELDMARK_TSAN)
    set(pages)
    # program|summary|its commands, each with its own --help
    set(programs
        "veldmark-cli|run the Veldmark jobs on KRV boards from a shell|boards identity write restore-sdk read verify history pool provision recipe station stations label serve audit store"
        "tq5bench|make and inspect a simulated bench of KRV boards|create sdk show demo")
    if(VELDMARK_BUILD_GUI)
        list(APPEND programs
            "veldmark|write a KRV board's NOR and SPI flash, keeping its identity record|")
    endif()
    foreach(entry ${programs})
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 program)
        list(GET fields 1 summary)
        list(LENGTH fields count)
        set(commands)
        if(count GREATER 2)
            list(GET fields 2 commands)
            separate_arguments(commands UNIX_COMMAND "${commands}")
        endif()
        set(page "${CMAKE_BINARY_DIR}/man/${program}.1.gz")
        set(include "${CMAKE_BINARY_DIR}/man/${program}.h2m")
        # No display is opened: the window answers --help and --version before it starts.
        add_custom_command(OUTPUT "${page}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
            COMMAND "${CMAKE_SOURCE_DIR}/packaging/command-help.sh" "${include}"
                $<TARGET_FILE:${program}> ${commands}
            COMMAND "${HELP2MAN}" --no-info --section=1 --name=${summary}
                --include=${include} --output=${CMAKE_BINARY_DIR}/man/${program}.1
                $<TARGET_FILE:${program}>
            COMMAND "${CMAKE_SOURCE_DIR}/packaging/exit-status-section.sh"
                "${CMAKE_BINARY_DIR}/man/${program}.1"
            COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/man/${program}.1"
            DEPENDS ${program} "${CMAKE_SOURCE_DIR}/packaging/command-help.sh"
                "${CMAKE_SOURCE_DIR}/packaging/exit-status-section.sh"
            VERBATIM
            COMMENT "Manual page ${program}(1)")
        install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
        list(APPEND pages "${page}")
    endforeach()
    add_custom_target(veldmark-man-pages ALL DEPENDS ${pages})
else()
    message(STATUS "No manual pages in this build (help2man missing, or a sanitizer build)")
endif()

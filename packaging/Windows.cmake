# cpack in a Windows build folder: the installer veldmark-VERSION-win64.exe (win32.exe from the
# i686 build), made by NSIS, and a ZIP of the same tree. The installer puts the programs in
# Program Files\Veldmark\bin and the simulated TQ5LINK.dll in ...\simulator, where only the
# "simulated bench" shortcut looks; its uninstaller removes what it installed and nothing else
# (never a Veldmark.ini or a job record, which live in the user's own folders).
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME veldmark)
set(CPACK_PACKAGE_VENDOR "Veldmark")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Veldmark")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bench tool that writes KRV boards' NOR and SPI flash, keeping their identity")
set(CPACK_STRIP_FILES ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME "veldmark-${PROJECT_VERSION}-win64")
    # The installer itself as a 64-bit program: Program Files, not Program Files (x86).
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
    set(CPACK_PACKAGE_FILE_NAME "veldmark-${PROJECT_VERSION}-win32")
    set(CPACK_NSIS_DEFINES "Unicode true")
endif()
set(CPACK_NSIS_DISPLAY_NAME "Veldmark ${PROJECT_VERSION}")
# The licence: shown by the installer, and kept beside the programs.
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
set(CPACK_NSIS_PACKAGE_NAME "Veldmark")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# In the Start menu: the window, started in the user's Documents folder (its Veldmark.ini lives
# in the folder it starts in, and Program Files is not the user's to write); two command prompts,
# one for the boards through the maker's TQ5LINK.dll, one for the simulated bench, with the
# programs on PATH.
set(prompt "$SYSDIR\\\\cmd.exe")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetOutPath '$DOCUMENTS'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Veldmark.lnk' '$INSTDIR\\\\bin\\\\veldmark.exe'
  SetOutPath '$INSTDIR'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Veldmark command prompt.lnk' '${prompt}' '/k set \\\"PATH=$INSTDIR\\\\bin;%PATH%\\\"'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Veldmark command prompt (simulated bench).lnk' '${prompt}' '/k set \\\"PATH=$INSTDIR\\\\bin;%PATH%\\\" && set \\\"VELDMARK_SIMULATOR_DIR=$INSTDIR\\\\${VELDMARK_SIMULATOR_DIR}\\\"'
")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Veldmark.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Veldmark command prompt.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Veldmark command prompt (simulated bench).lnk'
")
include(CPack)

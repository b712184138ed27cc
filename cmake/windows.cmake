# The program for Windows: SDL's start-up glue (WinMain, which sends standard output to stdout.txt
# beside the program and calls SDL_main) as a windowed program, the compiler's runtimes linked in so
# that only SDL.dll travels with it, an icon and version information; packed as a zip and an
# installer (cpack -G ZIP, cpack -G NSIS).
find_library(SDLMAIN_LIBRARY SDLmain HINTS ${SDL_LIBRARY_DIRS} REQUIRED)
target_link_libraries(scene PRIVATE mingw32 ${SDLMAIN_LIBRARY} scene_core)
target_link_options(scene PRIVATE -mwindows -static-libgcc -static-libstdc++ -static)

# The loop that spins, for the benchmark only: the same sources with a sleep that never sleeps.
add_executable(scene_spinning EXCLUDE_FROM_ALL)
target_link_libraries(scene_spinning PRIVATE mingw32 ${SDLMAIN_LIBRARY})  # before SDL, which SDLmain calls
scene_program(scene_spinning PRIVATE ${PROJECT_SOURCE_DIR}/bench/sleep_never.cpp)
target_link_options(scene_spinning PRIVATE -mwindows -static-libgcc -static-libstdc++ -static)

# The icon is the program's own picture.
find_program(ICOTOOL icotool REQUIRED)
set(SCENE_ICON ${PROJECT_BINARY_DIR}/scene.ico)
add_custom_command(OUTPUT ${SCENE_ICON}
  COMMAND ${ICOTOOL} -c -o ${SCENE_ICON} ${PROJECT_SOURCE_DIR}/dist/scene.png
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/scene.png)
enable_language(RC)
configure_file(src/scene.rc.in ${PROJECT_BINARY_DIR}/scene.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/scene.rc PROPERTIES OBJECT_DEPENDS ${SCENE_ICON})
target_sources(scene PRIVATE ${PROJECT_BINARY_DIR}/scene.rc)

# SDL.dll and its licence (LGPL 2.1) with where its source comes from, as ./windows.sh leaves them
# beside the SDL it builds.
pkg_get_variable(SDL_PREFIX sdl prefix)
install(TARGETS scene RUNTIME DESTINATION .)
install(FILES ${SDL_PREFIX}/bin/SDL.dll ${SDL_PREFIX}/SDL-LICENSE.txt ${SDL_PREFIX}/SDL-SOURCE.txt DESTINATION .)
install(FILES dist/windows/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME scene)
set(CPACK_PACKAGE_VENDOR "The scene developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A walkable 3D scene with a ground square and a turning cube")
set(CPACK_PACKAGE_FILE_NAME scene-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY scene)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_EXECUTABLES scene scene)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME scene)
set(CPACK_NSIS_PACKAGE_NAME scene)
set(CPACK_NSIS_MUI_ICON ${SCENE_ICON})
set(CPACK_NSIS_MUI_UNIICON ${SCENE_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME scene.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The uninstaller runs from a copy of itself that it starts and does not wait for: on a busy machine
# the original may still be running, and so cannot be removed, as the copy comes to it, and the folder
# stays behind. The copy waits for it to end, up to 30 s.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  StrCpy $0 0
  uninstallerrunning:
    ClearErrors
    Delete '$INSTDIR\Uninstall.exe'
    IfErrors 0 uninstallergone
    IntOp $0 $0 + 1
    IntCmp $0 300 uninstallergone
    Sleep 100
    Goto uninstallerrunning
  uninstallergone:
]=])
# A 64-bit installer, as the program is: it runs where no 32-bit Windows layer is installed.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# Written into CPack's configuration as they stand: the uninstaller's lines hold NSIS's own $ and \.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP NSIS)
include(CPack)

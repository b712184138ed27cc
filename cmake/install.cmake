# Installs the program as Debian ships programs (its manual page, desktop entry, icon, AppStream
# data, changelog and copyright), and packs it as a Debian package (cpack -G DEB) whose dependencies
# dpkg-shlibdeps works out from the binary.
include(GNUInstallDirs)
install(TARGETS scene RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES dist/scene.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/scene.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES dist/scene.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.example.scene.metainfo.xml)
install(FILES dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian wants the manual page and the changelog compressed, reproducibly (no name or time stamp).
find_program(GZIP gzip)
if(GZIP)
  foreach(file scene.1 changelog)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
      COMMAND sh -c "${GZIP} -9n -c \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/dist/${file}
              ${PROJECT_BINARY_DIR}/${file}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/dist/${file}
      VERBATIM)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/scene.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/scene.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(SCENE_MAINTAINER "The scene developers <scene@example.org>" CACHE STRING
    "The package's maintainer, as a name and an address in angle brackets")
set(CPACK_PACKAGE_NAME scene)
set(CPACK_PACKAGE_VENDOR "The scene developers")
set(CPACK_PACKAGE_CONTACT "${SCENE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "walkable 3D scene with a ground square and a turning cube")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A small real-time 3D program: one OpenGL window shows, against a blue sky, a"
    "brown ground square and a six-coloured cube that turns about a tilted axis."
    "Walk with W, A, S and D and look around with the mouse; Escape or closing the"
    "window ends it. It runs on SDL 1.2 and OpenGL 1.1.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Either SDL 1.2 runs the program, but only sdl12-compat turns the view exactly for a fast hand and
# for no jump on the Wayland desktops: ask for it first. Its shim stands in for the original.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl1.2-compat-shim | libsdl1.2debian (>= 1.2.15)")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Installs the program and its desktop entry under the GNU directory layout, and packs them as a
# Debian package (cpack -G DEB) whose dependencies dpkg-shlibdeps works out from the binary.
include(GNUInstallDirs)
install(TARGETS scene RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES dist/scene.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME scene)
set(CPACK_PACKAGE_VENDOR "The scene developers")
set(CPACK_PACKAGE_CONTACT "The scene developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The Linux program as a Debian package: `cpack -G DEB` in a Release build makes
# nivora-app_<version>_amd64.deb with the program in /usr/bin, its desktop entry,
# hicolor icons drawn by nivora-icon-png, AppStream metainfo and a man page; the
# library dependencies come from dpkg-shlibdeps.
set(_share ${PROJECT_SOURCE_DIR}/share)
set(_staged ${CMAKE_BINARY_DIR}/generated/package)
# The sizes panels and menus ask for, each drawn at its own resolution.
set(NIVORA_ICON_SIZES 16 22 24 32 48 64 128 256)

configure_file(${_share}/metainfo/nivora-app.metainfo.xml ${_staged}/nivora-app.metainfo.xml @ONLY)
configure_file(${_share}/man/nivora-app.1 ${_staged}/nivora-app.1 @ONLY)
configure_file(${_share}/doc/changelog.Debian.in ${_staged}/changelog @ONLY)

find_program(NIVORA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${_staged}/nivora-app.1.gz
  COMMAND ${NIVORA_GZIP} -9 -n -c ${_staged}/nivora-app.1 > ${_staged}/nivora-app.1.gz
  DEPENDS ${_staged}/nivora-app.1
  COMMENT "Compressing the man page")
add_custom_command(
  OUTPUT ${_staged}/changelog.gz
  COMMAND ${NIVORA_GZIP} -9 -n -c ${_staged}/changelog > ${_staged}/changelog.gz
  DEPENDS ${_staged}/changelog
  COMMENT "Compressing the changelog")
add_custom_command(
  OUTPUT ${_staged}/icons/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_staged}/icons
  COMMAND $<TARGET_FILE:nivora-icon-png> ${_staged}/icons ${NIVORA_ICON_SIZES}
  COMMAND ${CMAKE_COMMAND} -E touch ${_staged}/icons/stamp
  DEPENDS nivora-icon-png
  COMMENT "Drawing the hicolor icons")
add_custom_target(nivora-package-files ALL DEPENDS ${_staged}/nivora-app.1.gz ${_staged}/changelog.gz
                                                   ${_staged}/icons/stamp)

install(TARGETS nivora-program RUNTIME DESTINATION bin)
install(FILES ${_share}/applications/nivora-app.desktop DESTINATION share/applications)
install(FILES ${_staged}/nivora-app.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_staged}/nivora-app.1.gz DESTINATION share/man/man1)
install(DIRECTORY ${_staged}/icons/ DESTINATION share/icons/hicolor PATTERN stamp EXCLUDE)
install(FILES ${_share}/doc/copyright ${_staged}/changelog.gz DESTINATION share/doc/nivora-app)

set(CPACK_PACKAGE_NAME nivora-app)
set(CPACK_PACKAGE_VENDOR "Nivora")
set(CPACK_PACKAGE_CONTACT "Nivora maintainers <maintainers@nivora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated seasonal scenes over the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Nivora App paints a scene of the season (frost, snow, aurora, dandelions, tide,\nmist) in transparent layers over an X11 desktop; its menu is in the\nnotification area or opens at the pointer with Ctrl+Alt+Super+K.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The scene needs a compositor to show; the package does not pull one in.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xcompmgr | picom")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)

# How both programs are installed (`cmake --install`, relative destinations
# below the prefix) and packaged as one Debian package (`cpack -G DEB` in the
# build folder). Tests, benchmarks and the developer tools stay out.
include(GNUInstallDirs)

set(AMB_LICENSE "GPL-3.0-or-later")
set(AMB_RELEASE_DATE "2026-12-13")
set(AMB_PACKAGE_NAME ambl2000)
set(AMB_MAINTAINER "The AMBL2000 developers <ambl2000@users.noreply.github.com>")
set(AMB_APP_IDS io.github.ambl2000.AMBL2000 io.github.ambl2000.dockhand)
set(AMB_ICON_SIZES 16 32 48 64 128 256)
set(amb_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(amb_generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS AMBL2000 dockhand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs tell an installed copy by this folder beside their bin folder
# and then keep their own files in the user's data folder.
install(DIRECTORY ${amb_packaging}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/AMBL2000)

foreach(id IN LISTS AMB_APP_IDS)
  install(FILES ${amb_packaging}/applications/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${amb_packaging}/metainfo/${id}.metainfo.xml.in ${amb_generated}/${id}.metainfo.xml @ONLY)
  install(FILES ${amb_generated}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${amb_packaging}/icons/${id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS AMB_ICON_SIZES)
    install(FILES ${amb_packaging}/icons/${size}x${size}/${id}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()

# Man pages and the Debian changelog carry the project's version and are
# packed with gzip -9n (no name, no time: the same bytes on every build).
set(amb_packed_files)
function(amb_pack_file source target)
  configure_file(${source} ${amb_generated}/${target} @ONLY)
  add_custom_command(OUTPUT ${amb_generated}/${target}.gz
    COMMAND sh -c "gzip -9n -c '${target}' > '${target}.gz'"
    DEPENDS ${amb_generated}/${target}
    WORKING_DIRECTORY ${amb_generated}
    VERBATIM)
  set(amb_packed_files ${amb_packed_files} ${amb_generated}/${target}.gz PARENT_SCOPE)
endfunction()
foreach(page AMBL2000 dockhand)
  amb_pack_file(${amb_packaging}/man/${page}.1.in ${page}.1)
  install(FILES ${amb_generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
amb_pack_file(${amb_packaging}/debian/changelog changelog)
add_custom_target(packed_files ALL DEPENDS ${amb_packed_files})
install(FILES ${amb_generated}/changelog.gz ${amb_packaging}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${AMB_PACKAGE_NAME})

# The unit names dockhand by the prefix of the install, which `cmake --install
# --prefix` and CPack choose only then. It goes to lib/systemd/system below the
# prefix, not to the multiarch library folder.
install(CODE "
  set(AMB_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${amb_packaging}/systemd/dockhand.service.in\" \"${amb_generated}/dockhand.service\" @ONLY)
")
install(FILES ${amb_generated}/dockhand.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${AMB_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${AMB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dual-pane FTP client with a Chinese user interface, and its server")
set(CPACK_PACKAGE_DESCRIPTION "AMBL2000 shows a remote FTP directory beside a local one and moves files
between them: downloads and uploads with resume, active and passive mode,
UTF-8 and GBK servers, MLSD listings and explicit FTPS (AUTH TLS). Its user
interface is Chinese.

dockhand is the small FTP server that comes with it: accounts confined to
their home folders, login confirmation, a log, a tray icon, and a headless
mode with a systemd unit (shipped, not enabled).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: plugins, fonts and translations that Qt
# loads at run time, and the icon theme of the toolbars.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, fonts-wqy-microhei, qt6-translations-l10n, adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

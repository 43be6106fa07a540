# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (tools/package.sh builds it: mirvale_<version>_amd64.deb). The version is PROJECT_VERSION, the
# same that `mirvale --version` prints; packaging/package-files.txt lists the package's files.
if(NOT TARGET mirvale)
  return()
endif()

include(GNUInstallDirs)

# The AppStream identity of the program and the date of the release named by PROJECT_VERSION
# (change both together with the version).
set(MIRVALE_APP_ID "br.com.mirvale.mirvale")
set(MIRVALE_RELEASE_DATE "2026-12-16")

set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging_src}/mirvale.metainfo.xml.in
               ${packaging_out}/${MIRVALE_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_src}/mirvale.1.in ${packaging_out}/mirvale.1 @ONLY)

# Manual pages and the changelog are installed compressed; -n keeps the time stamp out, so
# builds repeat exactly.
add_custom_command(
  OUTPUT ${packaging_out}/mirvale.1.gz
  COMMAND gzip -9nkf ${packaging_out}/mirvale.1
  DEPENDS ${packaging_out}/mirvale.1
  COMMENT "Compressing the manual page"
  VERBATIM)
# The package's history, as Debian keeps it for a native package: its newest entry names the
# version being packaged (tools/check-package.sh checks that).
add_custom_command(
  OUTPUT ${packaging_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${packaging_src}/changelog ${packaging_out}/changelog
  COMMAND gzip -9nf ${packaging_out}/changelog
  DEPENDS ${packaging_src}/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(mirvale_package_docs ALL
                  DEPENDS ${packaging_out}/mirvale.1.gz ${packaging_out}/changelog.gz)

# Installing (and so packaging) does not build the whole tree with its tests; tools/package.sh
# builds what the package holds first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS mirvale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_src}/mirvale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_src}/mirvale.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_out}/${MIRVALE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_out}/mirvale.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES ${packaging_src}/mirvale.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mirvale)
install(FILES ${packaging_src}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/internal/cities/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME NOTICE.municipios-brasileiros)
foreach(notice bootstrap popper nunito)
  install(FILES ${packaging_src}/notices/${notice}.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME NOTICE.${notice})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mirvale")
set(CPACK_PACKAGE_CONTACT "Mirvale <dev@mirvale.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "maintains the parameter file of the municipalities of a central system")
# CPack puts the summary on Debian's first description line and indents these lines below it.
set(CPACK_PACKAGE_DESCRIPTION
    "Mirvale keeps the XML parameter file that lists the Brazilian municipalities a
central system serves, one row per municipality and environment. Cities come
from a built-in catalogue of the 27 federative units and 5,571 municipalities;
coordinates from OpenStreetMap's Nominatim or, offline, from the built-in
coordinates of the municipal seats (MIRVALE_GEOCODER=builtin).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# mirvale_<version>_<arch>.deb, Debian's own naming.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies read off the binary by dpkg-shlibdeps, never kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Completion of commands, labels and cities needs bash-completion's loader; the program does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# The tree is built with debug information; the package carries the program without it, and
# without the compiler's identification (.comment) and old-style notes (.note), which Debian's
# own packages drop too (packaging/strip_sections.cmake runs on the staged files).
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${packaging_src}/strip_sections.cmake)
set(CPACK_MIRVALE_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Folders the package creates are 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

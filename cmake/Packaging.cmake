# Installing the game as a desktop program (menu entry, icons, software-centre
# metadata) and the Debian package that CPack builds from that install.
#
#   cmake --install build --prefix ~/.local      # a user install
#   cd build && cpack                            # tarvolo_<version>_<arch>.deb
#
# The executable looks for its data in <exe dir>/../share/tarvolo first, so the
# installed tree and the package work under any prefix and from any directory.

# Without the game there is nothing to install.
if(NOT TARGET tarvolo)
  return()
endif()

# The metadata is named after the application id; the desktop entry and the
# icon keep the program's short name, which the metadata's launchable names.
set(TARVOLO_APP_ID org.tarvolo.Tarvolo)
set(TARVOLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The generator draws the icons into the data folder; the theme wants one file
# per size, all called after the icon name.
foreach(size 48 64 128 256)
  install(FILES ${TARVOLO_DATA_DIR}/icons/tarvolo-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME tarvolo.png)
endforeach()

install(FILES ${TARVOLO_PACKAGING_DIR}/tarvolo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVOLO_PACKAGING_DIR}/${TARVOLO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvolo Team")
set(CPACK_PACKAGE_CONTACT "The Tarvolo Team <team@tarvolo.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "top-down arcade go-kart game")
set(CPACK_PACKAGE_DESCRIPTION
  "Steer a go-kart, seen from above, around tracks built from nine maps, pick up\n"
  "stars that trail behind the kart and drive onto the goal line once enough of\n"
  "them follow, before the five-minute clock runs out. Three courses, each with\n"
  "its own best-ten and last-ten score tables.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the libraries off the executable; without it
# the package names the ones the game links against by hand. GLFW loads libGL
# at run time, so that one is never seen by dpkg-shlibdeps.
find_program(TARVOLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARVOLO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglfw3 (>= 3.3), libopenal1, libvorbisfile3, libopengl0, libgl1, libstdc++6, libc6")
endif()

include(CPack)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

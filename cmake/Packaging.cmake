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

# The desktop entry and the metadata are both named after the application id,
# as software centres look them up; the icon keeps the program's short name.
set(TARVOLO_APP_ID org.tarvolo.tarvolo)
set(TARVOLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TARVOLO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# The generator draws the icons into the data folder, each size drawn for that
# size; the theme wants one file per size, all called after the icon name.
set(TARVOLO_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${TARVOLO_ICON_SIZES})
  install(FILES ${TARVOLO_DATA_DIR}/icons/tarvolo-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME tarvolo.png)
endforeach()
install(FILES ${TARVOLO_DATA_DIR}/icons/tarvolo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${TARVOLO_PACKAGING_DIR}/${TARVOLO_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVOLO_PACKAGING_DIR}/${TARVOLO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the changelog go in compressed, as Debian wants them;
# -n keeps the name and time out of the gzip header, so a build gives the same
# bytes every time.
find_program(TARVOLO_GZIP gzip REQUIRED)
configure_file(${TARVOLO_PACKAGING_DIR}/tarvolo.6 ${TARVOLO_PACKAGING_OUT}/man/tarvolo.6 @ONLY)
set(TARVOLO_COMPRESSED)
foreach(doc man/tarvolo.6 changelog)
  get_filename_component(name ${doc} NAME)
  if(doc STREQUAL "changelog")
    set(from ${TARVOLO_PACKAGING_DIR}/changelog)
  else()
    set(from ${TARVOLO_PACKAGING_OUT}/${doc})
  endif()
  add_custom_command(OUTPUT ${TARVOLO_PACKAGING_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${TARVOLO_PACKAGING_OUT}/${name}
    COMMAND ${TARVOLO_GZIP} -9nf ${TARVOLO_PACKAGING_OUT}/${name}
    DEPENDS ${from}
    VERBATIM)
  list(APPEND TARVOLO_COMPRESSED ${TARVOLO_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(tarvolo_docs ALL DEPENDS ${TARVOLO_COMPRESSED})

install(FILES ${TARVOLO_PACKAGING_OUT}/tarvolo.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${TARVOLO_PACKAGING_OUT}/changelog.gz ${TARVOLO_PACKAGING_DIR}/copyright
  README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglfw3 (>= 3.3), libopenal1, libvorbisfile3, libopengl0, libgl1, libx11-6, libstdc++6, libc6")
endif()

include(CPack)

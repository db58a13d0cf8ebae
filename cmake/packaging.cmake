# The game for desktops and as a Debian package: the desktop entry and the
# AppStream metadata under the game's application id, the screenshot the
# metadata shows, and the CPack settings that scripts/package.sh uses.
if(NOT ZV_LIVE)
  return()
endif()

# The names the game goes by outside the tree. The project has no home of its
# own yet: these sit under the reserved .example domain, so that no software
# centre fetches anything from a stranger's site, until it has one.
set(ZV_APP_ID example.zorvanek.zorvanek)  # reverse-DNS, as AppStream wants
set(ZV_HOMEPAGE https://zorvanek.example)
set(ZV_MAINTAINER "ZORVANEK maintainers <maintainers@zorvanek.example>")
# The release: the package's revision of the project version, and its date
# (seconds since 1970, UTC: 2026-12-24).
set(ZV_PACKAGE_REVISION 1)
set(ZV_RELEASE_EPOCH 1798070400)

set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ZV_RELEASE_EPOCH})
string(TIMESTAMP ZV_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ZV_RELEASE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# The screenshot: the program's F12 view of a headless replay, to be published
# at ZV_SCREENSHOT_URL (scripts/package.sh leaves it next to the package).
set(ZV_SCREENSHOT ${CMAKE_CURRENT_BINARY_DIR}/screenshots/match.png)
set(ZV_SCREENSHOT_URL ${ZV_HOMEPAGE}/screenshots/match.png)
set(ZV_SCREENSHOT_TICK 200)  # both ships, the planet, torpedoes in flight
add_executable(zorvanek_make_screenshot data/make_screenshot.cpp)
target_link_libraries(zorvanek_make_screenshot PRIVATE zv_app zv_live)
add_custom_command(OUTPUT ${ZV_SCREENSHOT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/screenshots
  COMMAND zorvanek_make_screenshot ${PROJECT_SOURCE_DIR}/data/screenshot.log ${ZV_SCREENSHOT_TICK} ${ZV_SCREENSHOT}
  DEPENDS zorvanek_make_screenshot ${PROJECT_SOURCE_DIR}/data/screenshot.log
  COMMENT "Taking the screenshot")
add_custom_target(zorvanek_screenshot ALL DEPENDS ${ZV_SCREENSHOT})

configure_file(data/zorvanek.metainfo.xml.in ${ZV_APP_ID}.metainfo.xml @ONLY)
install(FILES data/zorvanek.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
  RENAME ${ZV_APP_ID}.desktop)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${ZV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# ---- The Debian package -----------------------------------------------------
# What `cmake --install` puts in place, plus what Debian asks of a package and
# a plain install leaves out (cmake/package_docs.cmake adds them while CPack
# stages): the copyright file, the changelog, lintian's overrides, the
# programs stripped and the manual page compressed.
set(ZV_DEB_VERSION ${PROJECT_VERSION}-${ZV_PACKAGE_REVISION})
set(ZV_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package)
configure_file(data/debian/copyright.in ${ZV_PACKAGE_FILES}/copyright @ONLY)
configure_file(data/debian/changelog.in ${ZV_PACKAGE_FILES}/changelog @ONLY)
configure_file(data/debian/lintian-overrides ${ZV_PACKAGE_FILES}/lintian-overrides COPYONLY)

# CPack reads every CPACK_ variable; the ones named CPACK_ZV_ are for the staging script.
set(CPACK_ZV_PACKAGE_FILES ${ZV_PACKAGE_FILES})
set(CPACK_ZV_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_ZV_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR})
set(CPACK_ZV_STRIP ${CMAKE_STRIP})
set(CPACK_ZV_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_ZV_DATAROOTDIR ${CMAKE_INSTALL_DATAROOTDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvanek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player space duel on a one-bit screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two ships fight on a wrap-around field of stars, optionally around a planet
and under its gravity, with photon torpedoes and phaser beams until one
ship's shield is gone. Each ship has a shield and an energy store, impulse
engines, a cloak and a hyperspace jump; either ship can be handed to a robot
pilot, and game controllers work beside the shared keyboard.
.
The game keeps the 640 x 200 one-bit screen, the PC speaker's sound and the
original timing, shown in a window at the shape of a 4:3 monitor.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZV_PACKAGE_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zorvanek_VERSION-REVISION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZV_HOMEPAGE})
# Depends: from the shared libraries the program links, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The web page will be a second package here once its build exists: its
# folder installed as a component of its own (CPACK_DEB_COMPONENT_INSTALL),
# zorvanek-web, Architecture: all, under share/zorvanek/web.

include(CPack)

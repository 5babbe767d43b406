# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh does it all).
# The dependencies are the shared libraries the program links, found by dpkg-shlibdeps, plus the
# SoundFont the built-in synthesizer plays, the Japanese font and Qt's own Japanese texts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonfalo)
set(CPACK_PACKAGE_VENDOR "The Tonfalo developers")
set(CPACK_PACKAGE_CONTACT "The Tonfalo developers <tonfalo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "absolute pitch trainer by chord identification")
# The lines as the control file shows them, each within 80 columns there.
set(CPACK_PACKAGE_DESCRIPTION
  "Tonfalo plays chords through a built-in synthesizer or a MIDI output, and
the learner clicks the name of each chord heard. Every finished test is kept
in a history, and a results page shows a confusion matrix with accuracy
figures. The program is in Japanese.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything but the licence's own copy (the component licence_text): the copyright file points
# to the system's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Tonfalo;Unspecified;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TONFALO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, fonts-ipafont-gothic, qt6-translations-l10n")

include(CPack)

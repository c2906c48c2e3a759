# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it.
# The desktop program installs itself (ui/CMakeLists.txt); the rest is here.
include(GNUInstallDirs)

if(TARGET hushwave-cli)
  install(TARGETS hushwave-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The desktop entry, icon and AppStream file share the application's id, as the desktop expects.
set(HUSHWAVE_APP_ID example.tallowmere.Hushwave)
install(FILES ${PROJECT_SOURCE_DIR}/data/${HUSHWAVE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${HUSHWAVE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/${HUSHWAVE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The PipeWire karaoke output: its configuration, and a user service that starts it with the session.
set(HUSHWAVE_DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/pipewire/hushwave-karaoke.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/hushwave/pipewire)
configure_file(${PROJECT_SOURCE_DIR}/data/pipewire/hushwave-karaoke.service.in
               ${CMAKE_BINARY_DIR}/data/hushwave-karaoke.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/hushwave-karaoke.service DESTINATION lib/systemd/user)

set(CPACK_PACKAGE_NAME hushwave)
set(CPACK_PACKAGE_VENDOR Tallowmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tallowmere <hushwave@tallowmere.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "karaoke maker: removes or extracts vocals, changes the key")
set(CPACK_PACKAGE_DESCRIPTION
    "Hushwave removes the centre-panned vocal of a stereo song or extracts it, removes or extracts a\n"
    "frequency band, shifts the key without changing the length, normalises the result and\n"
    "transcribes an extracted vocal into a MIDI file. A Qt desktop program with a live preview,\n"
    "and hushwave-cli for the terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)            # hushwave_1.66_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)             # the libraries, found by dpkg-shlibdeps
# What no library link shows: Qt's platform plugins, and a font with Japanese glyphs for the texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk | fonts-ipafont-gothic")
# Qt's own Japanese, for the buttons and file dialogs of a Japanese window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, hicolor-icon-theme, xdg-utils, qt6-translations-l10n")
# The karaoke output runs in PipeWire, whose filter-chain loads the LV2 plugins.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pipewire-bin")
include(CPack)

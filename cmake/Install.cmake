# Installing and packaging: the programs in bin/, their language packs and
# user guide in share/snipwell/, and the desktop integration files in their
# freedesktop places. `cpack -G DEB` in the build folder makes a Debian package.
include(GNUInstallDirs)

set(SNIPWELL_APP_ID org.snipwell.Snipwell)
set(SNIPWELL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/snipwell)

install(TARGETS snipwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET snipwell-cli)
  install(TARGETS snipwell-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Languages ${CMAKE_SOURCE_DIR}/resources/Guide
        DESTINATION ${SNIPWELL_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${SNIPWELL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${SNIPWELL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/icons/snipwell-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${SNIPWELL_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/pictures/src/AppIcon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${SNIPWELL_APP_ID}.svg)

set(CPACK_PACKAGE_NAME snipwell)
set(CPACK_PACKAGE_VENDOR "Snipwell")
set(CPACK_PACKAGE_CONTACT "Snipwell developers <dev@snipwell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Video cutter and joiner")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by shlibdeps: the fonts the windows name and the audio back end.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_PACKAGE_DESCRIPTION "Snipwell opens a video, previews it, tags up to ten clips on a time line and \
writes each clip to its own file, by fast stream copy or re-encoded to one of seven formats; \
or joins two or more videos, re-encoded to one frame size, into one file.")
include(CPack)

if(SNIPWELL_BUILD_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(APPSTREAMCLI appstreamcli)
  if(DESKTOP_FILE_VALIDATE AND APPSTREAMCLI)
    add_test(NAME DesktopFiles.Validate
      COMMAND sh -c "'${DESKTOP_FILE_VALIDATE}' '${CMAKE_SOURCE_DIR}/resources/desktop/${SNIPWELL_APP_ID}.desktop' && '${APPSTREAMCLI}' validate --no-net '${CMAKE_SOURCE_DIR}/resources/desktop/${SNIPWELL_APP_ID}.metainfo.xml'")
  endif()
  # The installed program on the desktop bench, with a read-only bin/.
  add_test(NAME Install.LauncherFromReadOnlyPrefix
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/install_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR}/tests/desktop/bench.sh)
  set_tests_properties(Install.LauncherFromReadOnlyPrefix PROPERTIES
    LABELS desktop RUN_SERIAL TRUE TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()

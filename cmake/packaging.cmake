# Installation and packages of the program. A packaged build looks for its icons beside
# its executable, so the two always install into one folder.
include(GNUInstallDirs)

set(TESSARINE_ICON_ICO ${PROJECT_SOURCE_DIR}/resources/icon.ico)
set(TESSARINE_ICON_PNG ${PROJECT_SOURCE_DIR}/resources/icon.png)

# The Windows resource script: the icon Explorer shows and the version Explorer reports.
# Configured everywhere so that the Linux tests can compile it with mingw-w64's windres.
configure_file(${PROJECT_SOURCE_DIR}/resources/tessarine.rc.in
  ${PROJECT_BINARY_DIR}/tessarine.rc @ONLY)
set(TESSARINE_RC ${PROJECT_BINARY_DIR}/tessarine.rc)

if(WIN32)
  # add_executable(tessarine WIN32 ...) already makes it a GUI program (WIN32_EXECUTABLE).
  target_sources(tessarine PRIVATE ${TESSARINE_RC})
  # Qt's deployment puts its libraries and plugins into the binary folder, so the program
  # and its icons go there too.
  set(TESSARINE_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
else()
  # A private folder for the program and its icons, as Debian keeps programs that bring
  # their own files; bin/ gets a link to it.
  set(TESSARINE_PROGRAM_DIR lib/tessarine)
endif()

install(TARGETS tessarine RUNTIME DESTINATION ${TESSARINE_PROGRAM_DIR})
install(FILES ${TESSARINE_ICON_ICO} ${TESSARINE_ICON_PNG} DESTINATION ${TESSARINE_PROGRAM_DIR})

# Qt 6.4's deployment script runs windeployqt, a Windows program; a build made on Linux
# lays its folder out with scripts/windows_cross.sh instead.
if(WIN32 AND TESSARINE_PACKAGED AND COMMAND qt_generate_deploy_app_script
   AND NOT CMAKE_CROSSCOMPILING)
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET tessarine OUTPUT_SCRIPT tessarine_deploy_script
      NO_UNSUPPORTED_PLATFORM_ERROR)
  else()
    qt_generate_deploy_app_script(TARGET tessarine FILENAME_VARIABLE tessarine_deploy_script
      NO_UNSUPPORTED_PLATFORM_ERROR)
  endif()
  install(SCRIPT ${tessarine_deploy_script})
endif()

if(UNIX AND NOT APPLE)
  # bin/tessarine, a relative link, so the installed tree can move (DESTDIR, packages).
  # The program resolves it: its own folder is the one the link points into.
  file(RELATIVE_PATH tessarine_link_target /${CMAKE_INSTALL_BINDIR}
    /${TESSARINE_PROGRAM_DIR}/tessarine)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install-link)
  file(CREATE_LINK ${tessarine_link_target} ${PROJECT_BINARY_DIR}/install-link/tessarine
    SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/install-link/tessarine DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${PROJECT_SOURCE_DIR}/resources/tessarine.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TESSARINE_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    RENAME tessarine.png)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

  # What Debian asks of every package: the copyright in its machine-readable form, the
  # changelog and a manual page, the last two compressed as Debian's own tools do (gzip -9n:
  # no name, no time stamp, so the same sources give the same bytes).
  set(debian_src ${PROJECT_SOURCE_DIR}/resources/debian)
  set(debian_out ${PROJECT_BINARY_DIR}/debian)
  configure_file(${debian_src}/tessarine.1.in ${debian_out}/man/tessarine.1 @ONLY)
  add_custom_command(OUTPUT ${debian_out}/changelog.gz ${debian_out}/man/tessarine.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${debian_src}/changelog ${debian_out}/changelog
    COMMAND gzip -9nf ${debian_out}/changelog
    COMMAND gzip -9nkf ${debian_out}/man/tessarine.1
    DEPENDS ${debian_src}/changelog ${debian_out}/man/tessarine.1 VERBATIM)
  add_custom_target(tessarine_debian_docs ALL
    DEPENDS ${debian_out}/changelog.gz ${debian_out}/man/tessarine.1.gz)
  # A package made by its upstream has a native version (no Debian revision), whose
  # changelog is changelog.gz rather than changelog.Debian.gz.
  install(FILES ${debian_src}/copyright ${debian_out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessarine)
  install(FILES ${debian_out}/man/tessarine.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Packages (cpack): a .deb on Linux, a ZIP on Windows. Only a packaged build makes sense
# installed; a development build looks for its icons in the working directory.
if(TESSARINE_PACKAGED)
  # A placeholder (example.org is reserved for examples): set a real address to publish.
  set(TESSARINE_PACKAGE_CONTACT "Tessarine developers <tessarine@example.org>" CACHE STRING
    "Maintainer named in the packages")
  set(CPACK_PACKAGE_NAME tessarine)
  set(CPACK_PACKAGE_VENDOR Tessarine)
  set(CPACK_PACKAGE_CONTACT ${TESSARINE_PACKAGE_CONTACT})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop clock overlays with a tray icon")
  # Debian shows each line indented by one blank: at most 79 characters each.
  set(CPACK_PACKAGE_DESCRIPTION
    "Tessarine shows one or more clocks (local time, a world time zone or a UTC\n\
offset) in small click-through translucent windows pinned to a corner of one\n\
display or of every display. It lives in the notification area; its texts are\n\
Japanese.")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessarine)
  set(CPACK_STRIP_FILES ON)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # The Qt libraries (libqt6gui6 brings the xcb platform plugin) come from the
    # program's shared-library needs; the fonts are those its texts are drawn in:
    # Liberation for Arial, Noto CJK for the Japanese, Noto Color Emoji for the emoji;
    # qt6-translations-l10n holds Qt's own Japanese texts (qtbase_ja.qm), which the program
    # loads from Qt's translations folder.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "fonts-liberation2, fonts-noto-cjk, fonts-noto-color-emoji, qt6-translations-l10n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  endif()
  include(CPack)
endif()

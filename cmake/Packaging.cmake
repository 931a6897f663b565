# Installing the app as a desktop application, and its Debian package (cmake --build B --target package).
# Only the shipped program is installed; the automation flavour, tests and benchmarks never are.

# The program itself goes to libexec (VELTRANA_PROGRAM_DIR, set beside VELTRANA_INSTALLED_NAME in the
# top-level CMakeLists.txt); the command users type is its launcher (data/veltrana-config.in), written at
# install time so that it names the program under the prefix the package really uses.
set(veltrana_program_dir ${VELTRANA_PROGRAM_DIR})
install(TARGETS veltrana_config_app RUNTIME DESTINATION ${veltrana_program_dir})
# The window module goes beside it, where the program looks for it.
install(TARGETS veltrana_config_app_window LIBRARY DESTINATION ${veltrana_program_dir})
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(program_dir \"\${prefix}/${veltrana_program_dir}\")
  if(IS_ABSOLUTE \"${veltrana_program_dir}\")
    set(program_dir \"${veltrana_program_dir}\")
  endif()
  set(staged \"\$ENV{DESTDIR}\${program_dir}\")
  file(RENAME \"\${staged}/$<TARGET_FILE_NAME:veltrana_config_app>\" \"\${staged}/${VELTRANA_INSTALLED_NAME}\")
  set(VELTRANA_PROGRAM \"\${program_dir}/${VELTRANA_INSTALLED_NAME}\")
  set(launcher \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_BINDIR}/${VELTRANA_INSTALLED_NAME}\")
  message(STATUS \"Installing: \${launcher}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/${VELTRANA_INSTALLED_NAME}.in\" \"\${launcher}\" @ONLY)
  file(CHMOD \"\${launcher}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
")

# Both with their translations merged in (cmake/Translations.cmake).
install(FILES ${VELTRANA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELTRANA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES icons/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${VELTRANA_APP_ID}.png)
endforeach()

# Debian wants the manual page and the changelog compressed, reproducibly (no name, no time stamp).
find_program(VELTRANA_GZIP gzip REQUIRED)
set(veltrana_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
foreach(pair IN ITEMS "data/${VELTRANA_INSTALLED_NAME}.1:${VELTRANA_INSTALLED_NAME}.1.gz"
                      "packaging/changelog:changelog.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  string(REGEX REPLACE "\\.gz$" "" uncompressed "${compressed}")
  add_custom_command(
    OUTPUT ${veltrana_packaging_dir}/${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${veltrana_packaging_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${veltrana_packaging_dir}/${uncompressed}
    COMMAND ${VELTRANA_GZIP} -9nf ${veltrana_packaging_dir}/${uncompressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND veltrana_compressed_docs ${veltrana_packaging_dir}/${compressed})
endforeach()
add_custom_target(veltrana_compressed_docs ALL DEPENDS ${veltrana_compressed_docs})
install(FILES ${veltrana_packaging_dir}/${VELTRANA_INSTALLED_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a command's completions by the command's name on first use.
install(FILES data/veltrana-config.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ${VELTRANA_INSTALLED_NAME})
install(FILES ${veltrana_packaging_dir}/changelog.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VELTRANA_INSTALLED_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELTRANA_INSTALLED_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltrana)
set(CPACK_PACKAGE_CONTACT "Veltrana <support@veltrana.com>")
# The package installs under the prefix the tree was configured with: the program's fallback path to its
# window module (used where /proc cannot be read) is fixed at build time from that prefix, and a package
# that installed elsewhere would look in the wrong folder. A distribution's package is configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/test-all.sh does so); a package of the default /usr/local prefix
# fails lintian, which says so.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings tool for the Veltrana R-7350 track logger")
# CPack puts the summary above these lines and indents them as Debian's control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The R-7350 is a battery-powered GNSS and inertial track logger that shows up
as a USB drive labelled R-7350 and reads its settings from CONFIG.TXT.

This tool edits the logger's ten settings in a form that explains them and
refuses invalid values, keeps named profiles, writes CONFIG.TXT to the
logger's drive in one step, ejects the drive and shows it in the file
manager.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veltrana.com/r-7350/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool starts no program on Linux: it ejects through the udisks service over D-Bus (without it, eject
# says to use the file manager) and reveals through the desktop's file manager or folder handler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)

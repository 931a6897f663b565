# The program's catalogues (po/), compiled with msgfmt: into the build tree beside the program
# (VELTRANA_BUILD_LOCALE_DIR, where it finds them when run from there) and installed under share/locale;
# the pseudo-locale en_XA's, made from the template for the tests, into the build tree only; and the
# desktop entry and the AppStream metadata with their translations merged in.
find_program(VELTRANA_MSGFMT msgfmt REQUIRED)
set(veltrana_po_dir ${PROJECT_SOURCE_DIR}/po)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${veltrana_po_dir}/LINGUAS)
file(STRINGS ${veltrana_po_dir}/LINGUAS veltrana_languages REGEX "^[^#]")
set(veltrana_catalogues)
set(veltrana_domain veltrana-config)

foreach(language IN LISTS veltrana_languages)
  set(mo ${VELTRANA_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES/${veltrana_domain}.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRANA_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES
    COMMAND ${VELTRANA_MSGFMT} --check -o ${mo} ${veltrana_po_dir}/${language}.po
    DEPENDS ${veltrana_po_dir}/${language}.po
    COMMENT "Compiling the ${language} catalogue"
    VERBATIM)
  list(APPEND veltrana_catalogues ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()

set(pseudo_po ${CMAKE_BINARY_DIR}/po/en_XA.po)
set(pseudo_mo ${VELTRANA_BUILD_LOCALE_DIR}/en_XA/LC_MESSAGES/${veltrana_domain}.mo)
add_custom_command(
  OUTPUT ${pseudo_mo}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${VELTRANA_BUILD_LOCALE_DIR}/en_XA/LC_MESSAGES
  COMMAND ${VELTRANA_NODE} ${PROJECT_SOURCE_DIR}/tools/i18n/pseudo-locale.mjs ${veltrana_po_dir}/${veltrana_domain}.pot
          > ${pseudo_po}
  COMMAND ${VELTRANA_MSGFMT} --check -o ${pseudo_mo} ${pseudo_po}
  DEPENDS ${veltrana_po_dir}/${veltrana_domain}.pot ${PROJECT_SOURCE_DIR}/tools/i18n/pseudo-locale.mjs
          ${PROJECT_SOURCE_DIR}/tools/i18n/po.mjs
  COMMENT "Making the pseudo-locale en_XA's catalogue from the template"
  VERBATIM)
list(APPEND veltrana_catalogues ${pseudo_mo})

# The same keys update-catalogues.sh extracts: the product's name is not translated.
set(VELTRANA_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/data/${VELTRANA_APP_ID}.desktop)
set(VELTRANA_METAINFO ${CMAKE_BINARY_DIR}/data/${VELTRANA_APP_ID}.metainfo.xml)
set(veltrana_po_files)
foreach(language IN LISTS veltrana_languages)
  list(APPEND veltrana_po_files ${veltrana_po_dir}/${language}.po)
endforeach()
add_custom_command(
  OUTPUT ${VELTRANA_DESKTOP_ENTRY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
  COMMAND ${VELTRANA_MSGFMT} --desktop --keyword= --keyword=GenericName --keyword=Comment --keyword=Keywords
          --template ${PROJECT_SOURCE_DIR}/data/${VELTRANA_APP_ID}.desktop.in -d ${veltrana_po_dir}
          -o ${VELTRANA_DESKTOP_ENTRY}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/${VELTRANA_APP_ID}.desktop.in ${veltrana_po_files} ${veltrana_po_dir}/LINGUAS
  COMMENT "Merging the translations into the desktop entry"
  VERBATIM)
# msgfmt picks the XML file's gettext rules (AppStream's) by the template's name, which must therefore
# end in .metainfo.xml.
set(metainfo_template ${CMAKE_BINARY_DIR}/data/template/${VELTRANA_APP_ID}.metainfo.xml)
add_custom_command(
  OUTPUT ${VELTRANA_METAINFO}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/${VELTRANA_APP_ID}.metainfo.xml.in ${metainfo_template}
  COMMAND ${VELTRANA_MSGFMT} --xml --template ${metainfo_template} -d ${veltrana_po_dir} -o ${VELTRANA_METAINFO}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/${VELTRANA_APP_ID}.metainfo.xml.in ${veltrana_po_files}
          ${veltrana_po_dir}/LINGUAS
  COMMENT "Merging the translations into the AppStream metadata"
  VERBATIM)
add_custom_target(veltrana_translations ALL DEPENDS ${veltrana_catalogues} ${VELTRANA_DESKTOP_ENTRY} ${VELTRANA_METAINFO})

# Message catalogues. xgettext collects the marked texts of src/ into one
# template per text domain (<build>/po/<domain>.pot); msgfmt compiles the
# shipped translations (resources/locale/<code>/<domain>.po) to where the
# program looks for them: the folder "locale" beside the program, in the build
# tree as after installation. Target vk_update_po merges new texts of the
# templates into the translations.
find_program(VK_XGETTEXT xgettext REQUIRED)
find_program(VK_MSGFMT msgfmt REQUIRED)
find_program(VK_MSGMERGE msgmerge REQUIRED)
include(GNUInstallDirs)

# The keywords that mark a text of each domain (see src/foundation/translation.h).
set(VK_TEXT_DOMAINS default dialogs-svg)
set(vk_keywords_default Tr N_)
set(vk_keywords_dialogs-svg DialogsText DN_ Tx)
file(GLOB VK_LANGUAGES RELATIVE ${CMAKE_SOURCE_DIR}/resources/locale ${CMAKE_SOURCE_DIR}/resources/locale/*)

file(GLOB_RECURSE vk_marked_sources RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
list(SORT vk_marked_sources)
set(vk_locale_dir ${CMAKE_BINARY_DIR}/locale)
set(vk_catalogue_files)
set(vk_po_merges)
foreach(domain ${VK_TEXT_DOMAINS})
  set(pot ${CMAKE_BINARY_DIR}/po/${domain}.pot)
  set(keywords)
  foreach(keyword ${vk_keywords_${domain}})
    list(APPEND keywords --keyword=${keyword})
  endforeach()
  add_custom_command(
    OUTPUT ${pot}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
    COMMAND ${VK_XGETTEXT} --language=C++ --from-code=UTF-8 -k ${keywords} --package-name=Vaultkeep
            --package-version=${PROJECT_VERSION} --sort-by-file --add-comments=TRANSLATORS: -o ${pot}
            ${vk_marked_sources}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${vk_marked_sources}
    COMMENT "Extracting the texts of domain ${domain}"
    VERBATIM)
  list(APPEND vk_catalogue_files ${pot})
  foreach(lang ${VK_LANGUAGES})
    set(po ${CMAKE_SOURCE_DIR}/resources/locale/${lang}/${domain}.po)
    if(NOT EXISTS ${po})
      continue()
    endif()
    set(mo ${vk_locale_dir}/${lang}/LC_MESSAGES/${domain}.mo)
    add_custom_command(
      OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${vk_locale_dir}/${lang}/LC_MESSAGES
      COMMAND ${VK_MSGFMT} --check --output-file=${mo} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${lang} catalogue of domain ${domain}"
      VERBATIM)
    list(APPEND vk_catalogue_files ${mo})
    list(APPEND vk_po_merges COMMAND ${VK_MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching --no-location ${po} ${pot})
  endforeach()
endforeach()

# The language list and its translated names files.
set(vk_language_lists)
foreach(lang ${VK_LANGUAGES})
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/locale/${lang}/Language.cfg)
    list(APPEND vk_language_lists ${lang}/Language.cfg)
  endif()
endforeach()
foreach(list Language.cfg ${vk_language_lists})
  if(list STREQUAL "Language.cfg")
    set(from ${CMAKE_SOURCE_DIR}/resources/Language.cfg)
    set(to ${CMAKE_BINARY_DIR}/Language.cfg)
  else()
    get_filename_component(lang ${list} DIRECTORY)
    set(from ${CMAKE_SOURCE_DIR}/resources/locale/${list})
    set(to ${vk_locale_dir}/${lang}/LC_MESSAGES/Language.cfg)
  endif()
  add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to} DEPENDS ${from} VERBATIM)
  list(APPEND vk_catalogue_files ${to})
endforeach()

add_custom_target(vk_catalogues ALL DEPENDS ${vk_catalogue_files})
add_dependencies(vaultkeep vk_catalogues)
add_custom_target(vk_update_po ${vk_po_merges} DEPENDS ${vk_catalogue_files} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)

# Installed, the program lives in a folder of its own with its catalogues
# beside it, where it looks for them (cmake/install.cmake adds the rest).
set(VK_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vaultkeep)
install(TARGETS vaultkeep vaultkeep-sched RUNTIME DESTINATION ${VK_INSTALL_PROGRAM_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/Language.cfg DESTINATION ${VK_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${vk_locale_dir}/ DESTINATION ${VK_INSTALL_PROGRAM_DIR}/locale)

# Test programs that look for the catalogues beside themselves, and the check
# of each shipped translation against its template.
function(vk_catalogue_users)
  foreach(target widgets_tests editor_ui_tests tools_ui_tests app_tests app_slow_tests desktop_tests
                  desktop_ui_tests sched_tasks_tests sched_tasks_ui_tests)
    if(TARGET ${target})
      add_dependencies(${target} vk_catalogues)
    endif()
  endforeach()
  if(NOT VK_BUILD_TESTS)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(lang ${VK_LANGUAGES})
    foreach(domain ${VK_TEXT_DOMAINS})
      add_test(NAME catalogue.${lang}.${domain}
               COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/i18n/check_catalogue.py
                       ${CMAKE_SOURCE_DIR}/resources/locale/${lang}/${domain}.po ${CMAKE_BINARY_DIR}/po/${domain}.pot)
      set_tests_properties(catalogue.${lang}.${domain} PROPERTIES LABELS i18n)
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vk_catalogue_users)


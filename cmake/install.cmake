# Install rules besides the program and its catalogues (cmake/translations.cmake):
# the command on the path, the menu entry and its icon.

# The prefix is the one of the install step (cmake --install --prefix), so
# the link and the desktop entry are made then.
install(CODE "set(vk_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${vk_bin}\")
  file(CREATE_LINK ../${VK_INSTALL_PROGRAM_DIR}/vaultkeep \"\$ENV{DESTDIR}\${vk_bin}/vaultkeep\" SYMBOLIC)")

# The menu entry runs the installed command by its full path where that needs
# no quoting in a desktop entry, else by its name on the PATH; its icon is the
# program's own notification icon.
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/bic.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        RENAME vaultkeep.svg)
# The desktop shortcuts of restore, verify and clean-up tasks show their kind's icon.
foreach(kind restore:ric verify:vic cleanup:cic)
  string(REPLACE ":" ";" pair ${kind})
  list(GET pair 0 name)
  list(GET pair 1 icon)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${icon}.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps RENAME vaultkeep-${name}.svg)
endforeach()
install(CODE "set(VK_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vaultkeep\")
  if(NOT VK_EXEC MATCHES \"^[A-Za-z0-9/._+-]+$\")
    set(VK_EXEC vaultkeep)
  endif()
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/vaultkeep.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications/vaultkeep.desktop\" @ONLY)")

# Run by CPack on the staged package (CPACK_PRE_BUILD_SCRIPTS), after the binaries were
# stripped: drops the sections Debian's own packages drop too, the compiler's identification
# (.comment) and old-style notes (.note). The build ids and the ABI notes stay.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # "\x7fELF"
    continue()
  endif()
  execute_process(COMMAND "${CPACK_MIRVALE_OBJCOPY}" --remove-section=.comment
                          --remove-section=.note "${path}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip_sections: objcopy failed on ${path}")
  endif()
endforeach()

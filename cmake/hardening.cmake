# Hardening of every binary, as Debian builds its own packages: fortified C library calls
# (checked at compile time and at run time) and relocations that are resolved at start-up and
# then made read-only. Sanitizer and fuzz trees leave the C library unfortified: their
# interceptors do that checking, and fortified calls would hide calls from them. The fortified
# calls need an optimising build.
option(MIRVALE_HARDEN "Build hardened binaries (fortified calls, RELRO, BIND_NOW)" ON)
# Windows programs have neither (MinGW's fortified calls need its libssp; a PE file has no
# relocation read-only segment): ASLR and DEP are on by default in its linker.
if(NOT MIRVALE_HARDEN OR WIN32)
  return()
endif()
if(NOT MIRVALE_SANITIZE AND NOT MIRVALE_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
add_link_options(-Wl,-z,relro,-z,now)

# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread and std::jthread need). Used by the windows preset and by tools/windows-deps.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIRVALE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MIRVALE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRVALE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRVALE_MINGW_TRIPLE}-windres)

# Libraries and headers only from the cross sysroot and the cross-built dependencies (never the
# host's /usr/include); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MIRVALE_MINGW_TRIPLE})
if(DEFINED ENV{MIRVALE_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{MIRVALE_WINDOWS_DEPS})
endif()
if(MIRVALE_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MIRVALE_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The toolchain's own runtime (libstdc++, libgcc, winpthread) is linked in, so a program needs
# only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs, and the try_run checks of the dependencies' own builds, run under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
endif()

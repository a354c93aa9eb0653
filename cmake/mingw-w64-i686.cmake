# Cross-building the 32-bit Windows programs with Debian's mingw-w64 (the
# posix-thread compilers, which std::thread and GoogleTest need), linked
# statically so that the programs need no mingw DLL beside them. ctest runs
# the test programs under Wine through the emulator script.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# 64-bit file offsets for databases over 2 GB; Windows 7 and later. mingw's C
# library has no errno for an exceeded disk quota (Windows reports that as a
# full disk); the sources name it beside ENOSPC, so it gets a value of its own
# that no call returns (Winsock's number for it).
set(AC_MINGW_DEFINES "-D_FILE_OFFSET_BITS=64 -D_WIN32_WINNT=0x0601 -DUNICODE -D_UNICODE -DEDQUOT=10069")
set(CMAKE_C_FLAGS_INIT "${AC_MINGW_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${AC_MINGW_DEFINES}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")

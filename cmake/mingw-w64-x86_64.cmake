# Cross build for 64-bit Windows with MinGW-w64 from Debian (g++-mingw-w64-x86-64-posix).
# The posix thread model: the default (win32) variant of Debian's compiler has no
# std::thread. Everything is linked statically, so the programs need no DLLs beside them.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SNAPMEND_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SNAPMEND_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SNAPMEND_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SNAPMEND_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's own tree only, never from the build
# machine's /usr/include; programs (bash, python3) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SNAPMEND_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 (6.1) is the oldest system the programs start on; older ones refuse them.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--major-subsystem-version,6,--minor-subsystem-version,1")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Windows 7 and later; the wide-character API throughout.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

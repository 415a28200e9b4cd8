# Cross-build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model,
# so that std::thread works).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLET}-windres)
# Libraries built for the target (KV_WINDOWS_DEPS, set by tools/build-windows.sh)
# come first, then the MinGW tree; programs are taken from the build machine.
set(CMAKE_FIND_ROOT_PATH ${KV_WINDOWS_DEPS} /usr/${KV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One .exe that needs no MinGW DLLs beside it.
# Static libraries where both kinds exist (zlib).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# The stack Linux gives (8 MiB): the program-wide tables are large values, and
# the 1 MiB Windows default overflows in deep compiles.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,8388608")
# Tests run the programs under Wine.
set(KV_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine, to run the programs built here")
set(CMAKE_CROSSCOMPILING_EMULATOR ${KV_WINE})

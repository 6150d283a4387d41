# Cross-builds the Windows programs on Linux with mingw-w64 (posix thread
# model: the win32 model has no std::thread or std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VURN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program must run on a bare Windows: no libstdc++, libgcc or
# winpthread DLLs beside it. Stripped: the ISP tool travels inside the
# command line, and a smaller image embeds and compiles much faster.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")

# The build runs some of its own tools (resource embedding, the package
# builder); cross-built, they run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Test programs are listed when ctest runs, not at build time under wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

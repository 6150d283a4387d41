#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests into build-windows/bin/
# with mingw-w64. The build runs its own helper tools under wine, in a wine
# prefix of its own below build-windows/.
#
#   scripts/build-windows.sh [target...]     (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
jobs=${JOBS:-2}

source scripts/deps.sh
ensure_windows_deps
use_compiler_cache

export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
source scripts/wine-prefix.sh
wine_prefix_up

# Ninja builds every named target in one graph across the cores; the
# Makefile generator took them one after the other, each ending on a link
# that left the other core idle. A folder configured before with another
# generator is reconfigured (its wine prefix and googletest stay).
generator=Ninja
for dir in "$out/googletest-build" "$out"; do
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# googletest has no mingw package: build it from the Debian source once.
gtest_prefix=$out/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G "$generator" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -Dgtest_disable_pthreads=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

cmake -S . -B "$out" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVURN_WINDOWS_PREFIX="$gtest_prefix" -DCMAKE_PREFIX_PATH="$gtest_prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_BUILD_GUI=OFF "${launcher[@]}" >/dev/null

targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$out" -j "$jobs" "${targets[@]}"

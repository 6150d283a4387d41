# Sourced by test.sh and run.sh: installs the Debian packages the build needs,
# only those that are missing, so a second run is quick.

BUILD_PACKAGES=(cmake g++ make pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev ccache)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing and installing them needs root: $missing" >&2
    exit 1
  fi
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

ensure_build_deps() {
  install_packages "${BUILD_PACKAGES[@]}"
  use_compiler_cache
}

# Every build folder (main, sanitizers, fuzzing, cross builds) compiles much
# the same sources; a shared compiler cache keeps repeated runs of test.sh
# well inside their time budget on a two-core machine. CMake reads these
# variables when a build folder is configured.
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  # Paths inside the checkout count relative to it, so a fresh clone in
  # another folder (as CI makes) finds what an earlier clone compiled.
  CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
  export CCACHE_BASEDIR
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
}

# The guest-serial test stage: a QEMU guest built from Debian packages.
GUEST_PACKAGES=(qemu-system-x86 busybox-static cpio kmod xz-utils python3)

ensure_guest_deps() {
  install_packages "${GUEST_PACKAGES[@]}"
}

# The Windows cross-build and its tests under wine.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest gcc python3 icoutils)

ensure_windows_deps() {
  install_packages "${WINDOWS_PACKAGES[@]}"
}

# The Windows wizard driven under wine on a virtual display, and its
# screenshots.
WIZARD_TEST_PACKAGES=(xvfb xdotool imagemagick x11-utils)

ensure_wizard_test_deps() {
  install_packages "${WIZARD_TEST_PACKAGES[@]}"
}

# The Debian package (scripts/package-deb.sh) and its checks.
DEB_PACKAGES=(dpkg-dev python3 lintian desktop-file-utils appstream)

ensure_deb_deps() {
  install_packages "${DEB_PACKAGES[@]}"
}

# Installing the package into a clean Debian 12 root (scripts/test-stages/60-deb.sh).
DEB_ROOT_PACKAGES=(debootstrap)

ensure_deb_root_deps() {
  install_packages "${DEB_ROOT_PACKAGES[@]}"
}

# Sourced by test.sh and run.sh: installs the Debian packages the build needs,
# only those that are missing, so a second run is quick.

# libssl-dev: the signature check (libcrypto); openssl: the tests sign and verify
# with the command-line tool a vendor uses.
# dpkg-dev: dpkg-buildflags, the Debian package's compiler flags, which the
# main build uses too (scripts/package-flags.sh).
# nlohmann-json3-dev: JSON (records, progress), header-only, for the mingw
# build too. libcpp-httplib-dev, libpq-dev, libsqlite3-dev: the records
# service's HTTP server and its two databases. libcurl4-openssl-dev: a
# station's delivery of its records.
# ninja-build and mold: the build's own tools when present (use_ninja below,
# cmake/FastLinker.cmake); with a warm compiler cache make's own bookkeeping
# and GNU ld were most of what a build still cost.
BUILD_PACKAGES=(cmake g++ make pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev ccache libssl-dev openssl dpkg-dev
                libcpp-httplib-dev libpq-dev libsqlite3-dev nlohmann-json3-dev
                libcurl4-openssl-dev ninja-build mold)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

# Packages come without what they merely recommend: each list below names
# what its stage uses. On a fresh Debian 12 the recommendations were 131 of
# the build's 351 packages and 240 of the stages' 561, 241 of their 528 MB
# (GTK, systemd, GStreamer and its codecs, LLVM's headers, Ghostscript,
# QEMU's extras), which the main build beside them paid for in time.
# PACKAGE...
install_packages() {
  local missing
  missing=$(missing_packages "$@" | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing and installing them needs root: $missing" >&2
    exit 1
  fi
  # One package list update per run of test.sh: the stages' own checks
  # come after the up-front install below and find nothing missing.
  if [ -z "${VURN_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export VURN_APT_UPDATED=1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

ensure_build_deps() {
  install_packages "${BUILD_PACKAGES[@]}"
  use_compiler_cache
  use_ninja
}

# New build folders are Ninja's: it starts a build that has nothing to do in
# a fraction of a second where make took 11 s of a core for the main build,
# and it keeps both cores busy across targets. CMake reads CMAKE_GENERATOR
# only when it configures a folder for the first time, so a folder made
# before with make stays make's.
use_ninja() {
  command -v ninja >/dev/null || return 0
  export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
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
  # A miss compiles once: the cache takes the headers from the compiler's
  # own dependency list instead of running the preprocessor beforehand
  # (about 0.3 s of a test file's 5 to 6 s). A clone in another folder
  # still hits.
  export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
}

# The guest-serial test stage: a QEMU guest built from Debian packages.
GUEST_PACKAGES=(qemu-system-x86 busybox-static cpio kmod xz-utils python3)

ensure_guest_deps() {
  install_packages "${GUEST_PACKAGES[@]}"
}

# The Windows cross-build and its tests under wine.
# wine's fonts and the X libraries it loads for its windows (what it
# recommends, less sound, video, printing, databases and joysticks).
# wixl and msitools: the installer and a look inside it; osslsigncode: the
# programs' and the installer's signatures.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest gcc python3 openssl icoutils
                  wixl msitools osslsigncode nlohmann-json3-dev
                  fonts-wine fonts-liberation libxrender1 libxrandr2 libxi6 libxinerama1 libxcursor1 libxcomposite1
                  libxfixes3 libxxf86vm1 libgl1 libgl1-mesa-dri libvulkan1 libgnutls30 libdbus-1-3 libkrb5-3
                  libgssapi-krb5-2)

ensure_windows_deps() {
  install_packages "${WINDOWS_PACKAGES[@]}"
}

# The Windows wizard driven under wine on a virtual display, and its
# screenshots.
# xfonts-base: the X server's own fonts.
WIZARD_TEST_PACKAGES=(xvfb xfonts-base xdotool imagemagick x11-utils)

ensure_wizard_test_deps() {
  install_packages "${WIZARD_TEST_PACKAGES[@]}"
}

# The Qt wizard read through AT-SPI on a virtual display, driven by keys.
# pyatspi works only with Debian's own /usr/bin/python3.
ACCESSIBILITY_TEST_PACKAGES=(python3-pyatspi dbus-x11 at-spi2-core xvfb xdotool)

ensure_accessibility_test_deps() {
  install_packages "${ACCESSIBILITY_TEST_PACKAGES[@]}"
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

# The records service's tests and benchmark on a PostgreSQL server of their
# own (scripts/private-postgres.sh).
RECORDS_TEST_PACKAGES=(postgresql-15)

# The line board in a real browser (scripts/test-stages/46-board.sh).
# python3-selenium works only with Debian's own /usr/bin/python3.
BOARD_TEST_PACKAGES=(chromium chromium-driver python3-selenium)

ensure_board_test_deps() {
  install_packages "${BOARD_TEST_PACKAGES[@]}"
}

# The libFuzzer build.
# llvm-14: llvm-symbolizer, which puts names in a fuzzer's stack traces.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)

# Every test stage's packages. A stage that needs packages of its own adds
# its list here too (and still checks them itself, for when it runs alone).
STAGE_PACKAGES=("${FUZZ_PACKAGES[@]}" "${GUEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WIZARD_TEST_PACKAGES[@]}"
                "${ACCESSIBILITY_TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}" "${DEB_ROOT_PACKAGES[@]}"
                "${RECORDS_TEST_PACKAGES[@]}" "${BOARD_TEST_PACKAGES[@]}")

# test.sh installs the stages' packages in the background while the main
# build compiles: on a fresh machine downloading and unpacking them takes
# minutes that the build's two cores barely notice. The deb stage's clean
# Debian root (scripts/deb-root.sh) and the guest's kernel
# (scripts/guest/kernel-cache.sh), mostly downloads too, follow them there.
# wait_stage_preparation waits for the packages before the first stage; the
# stages' own checks then find nothing missing, and the two stages find
# their caches made or wait for them.
stage_preparation_log=
stage_preparation_pid=
start_stage_preparation() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  source "$here/deb-root.sh"
  source "$here/guest/kernel-cache.sh"
  if [ -z "$(missing_packages "${STAGE_PACKAGES[@]}")" ] && [ -f "$deb_root_cache" ] &&
     [ -f "$guest_kernel_cache/vmlinux" ]; then
    return 0
  fi
  stage_preparation_log=$(mktemp)
  # At a lower priority: the build beside it is what the run waits for.
  (
    renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true
    install_packages "${STAGE_PACKAGES[@]}"
    ensure_guest_kernel_cache &
    # Not as an ordinary user: debootstrap needs root, as the deb stage does
    # anyway and says so.
    if [ "$(id -u)" -eq 0 ]; then ensure_deb_root_cache & fi
    echo "-- the guest's kernel and the deb stage's clean Debian 12 root are being made beside the build"
  ) >"$stage_preparation_log" 2>&1 &
  stage_preparation_pid=$!
}

wait_stage_preparation() {
  [ -n "$stage_preparation_pid" ] || return 0
  local rc=0
  wait "$stage_preparation_pid" || rc=$?
  stage_preparation_pid=
  cat "$stage_preparation_log"
  rm -f "$stage_preparation_log"
  # A failed install is left to the stage that needs the package: it tries
  # again and says what is missing.
  [ "$rc" -eq 0 ] || echo "Installing the test stages' packages failed (status $rc); each stage tries again" >&2
}

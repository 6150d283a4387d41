# Sourced by package-deb.sh and test.sh: the build settings of the Debian
# package, Debian's own compiler and linker flags (stack protector, fortify,
# relro, bind now) on the project's RelWithDebInfo. The main build of test.sh
# is configured with the same settings, so that the package's build in a
# folder of its own finds every object in the compiler cache instead of
# compiling the tree a second time. dpkg-buildflags maps the checkout's path
# away (-ffile-prefix-map), and the compiler cache's base folder does the
# same for its keys, so a clone in another folder still hits.
package_cmake_flags() {  # sets PACKAGE_CMAKE_FLAGS (run from the checkout's root)
  local cflags ldflags
  cflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  PACKAGE_CMAKE_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$cflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
}

# The main build's folder configured as test.sh does, when a stage or a
# benchmark runs alone (run from the checkout's root).
configure_main_build() {
  [ -f build/CMakeCache.txt ] && return 0
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
}

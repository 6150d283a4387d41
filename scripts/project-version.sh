# Sourced by the packaging scripts: the tool's version, set once in
# CMakeLists.txt's project() line.
project_version() {
  local version
  version=$(sed -n 's/^project(FlashVurn480 VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
  [ -n "$version" ] || { echo "no version in CMakeLists.txt's project() line" >&2; return 1; }
  echo "$version"
}

# Who holds the rights (the installer's publisher), written once in the
# Debian package's copyright file as "Copyright: YEARS HOLDER".
project_copyright_holder() {
  local holder
  holder=$(sed -n 's/^Copyright: [0-9][0-9-]* \(.*\)$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../packaging/debian/copyright" | head -n 1)
  [ -n "$holder" ] || { echo "no \"Copyright: YEARS HOLDER\" line in packaging/debian/copyright" >&2; return 1; }
  echo "$holder"
}

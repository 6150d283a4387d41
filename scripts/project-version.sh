# Sourced by the packaging scripts: the tool's version, set once in
# CMakeLists.txt's project() line.
project_version() {
  local version
  version=$(sed -n 's/^project(FlashVurn480 VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
  [ -n "$version" ] || { echo "no version in CMakeLists.txt's project() line" >&2; return 1; }
  echo "$version"
}

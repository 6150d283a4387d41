#!/usr/bin/env bash
# Builds the Windows installer from a folder of released programs:
#   scripts/windows-msi.sh VERSION FOLDER OUT.msi
# FOLDER holds FlashVurn480.exe, flashvurn480-cli.exe, vurnpack.exe and
# README.txt as they go out (signed, when the release is signed). The
# installer's layout is packaging/windows/FlashVurn480.wxs.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 VERSION FOLDER OUT.msi" >&2; exit 2; }
version=$1
folder=$(realpath -e "$2")
out=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/project-version.sh"
publisher=$(project_copyright_holder)

# An installer's ProductVersion is three numbers, the first two below 256.
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -lt 256 ] &&
  [ "${BASH_REMATCH[2]}" -lt 256 ] && [ "${BASH_REMATCH[3]}" -lt 65536 ] ||
  { echo "windows-msi: version \"$version\" is not MAJOR.MINOR.PATCH within 255.255.65535" >&2; exit 1; }
for file in FlashVurn480.exe flashvurn480-cli.exe vurnpack.exe README.txt; do
  [ -f "$folder/$file" ] || { echo "windows-msi: $folder/$file is missing" >&2; exit 1; }
done

# wixl takes no absolute source paths: it looks for them from the folder it
# runs in.
cd "$folder"
wixl -a x64 -D "Version=$version" -D "SrcDir=." -D "Publisher=$publisher" \
  -D "IconFile=$(realpath --relative-to=. "$root/packaging/icons/flashvurn480.ico")" \
  -o "$out" "$root/packaging/windows/FlashVurn480.wxs"

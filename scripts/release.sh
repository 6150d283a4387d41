#!/usr/bin/env bash
# Builds the Windows programs and packs them for a technician's PC:
#   dist/FlashVurn480-<version>-windows.zip
# with one top folder FlashVurn480-<version>/ holding FlashVurn480.exe (the
# wizard), flashvurn480-cli.exe, vurnpack.exe and README.txt, the quick start
# for Windows. <version> is the project's version in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/project-version.sh
version=$(project_version)

programs=(FlashVurn480.exe flashvurn480-cli.exe vurnpack.exe)
scripts/build-windows.sh flashvurn480_win32 flashvurn480-cli vurnpack

bin=$root/build-windows/bin
for program in "${programs[@]}"; do
  [ -f "$bin/$program" ] || { echo "release: $bin/$program was not built" >&2; exit 1; }
  # A technician's PC has the system's DLLs and nothing else: a runtime DLL
  # of the compiler (libstdc++, libgcc, libwinpthread) would be missing there.
  extra=$(x86_64-w64-mingw32-objdump -p "$bin/$program" | sed -n 's/^\s*DLL Name: //p' | grep -i '^lib' || true)
  [ -z "$extra" ] || { echo "release: $program needs DLLs a Windows PC lacks: $extra" >&2; exit 1; }
done

mkdir -p dist
zip=$root/dist/FlashVurn480-$version-windows.zip
folder=FlashVurn480-$version
rm -f "$zip"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$folder"
for program in "${programs[@]}"; do cp "$bin/$program" "$stage/$folder/"; done
# Notepad on older Windows shows a file with bare line feeds as one line.
sed -e "s|@VERSION@|$version|g" -e 's/$/\r/' packaging/windows/README.txt >"$stage/$folder/README.txt"
(cd "$stage" && python3 -m zipfile -c "$zip" "$folder")
python3 -m zipfile -l "$zip"
echo "$zip"

#!/usr/bin/env bash
# Builds the Windows programs and packs them for a technician's PC:
#   dist/FlashVurn480-<version>-windows.zip
# with one top folder FlashVurn480-<version>/ holding FlashVurn480.exe (the
# wizard), flashvurn480-cli.exe, vurnpack.exe and README.txt, the quick start
# for Windows;
#   dist/FlashVurn480-<version>.msi, the installer of the same files;
#   dist/SHA256SUMS, the checksums of both.
# <version> is the project's version in CMakeLists.txt. With a code-signing
# certificate (scripts/authenticode.sh) every program is signed before it is
# packed, and so is the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/project-version.sh
source scripts/authenticode.sh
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
zip_name=FlashVurn480-$version-windows.zip
msi_name=FlashVurn480-$version.msi
zip=$root/dist/$zip_name
msi=$root/dist/$msi_name
folder=FlashVurn480-$version
# A failed release leaves none of its files behind to be taken for good ones.
rm -f "$zip" "$msi" dist/SHA256SUMS
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$folder"
signed=
if signing_wanted; then
  signed=1
  signing_start "$stage"
  for program in "${programs[@]}"; do sign_file "$bin/$program" "$stage/$folder/$program" "FlashVurn480"; done
else
  for program in "${programs[@]}"; do cp "$bin/$program" "$stage/$folder/"; done
fi
# Notepad on older Windows shows a file with bare line feeds as one line.
sed -e "s|@VERSION@|$version|g" -e 's/$/\r/' packaging/windows/README.txt >"$stage/$folder/README.txt"
# Both files are made aside and moved into dist/ only when both are done.
(cd "$stage" && python3 -m zipfile -c "$stage/$zip_name" "$folder")
python3 -m zipfile -l "$stage/$zip_name"
if [ -n "$signed" ]; then
  scripts/windows-msi.sh "$version" "$stage/$folder" "$stage/unsigned.msi"
  sign_file "$stage/unsigned.msi" "$stage/$msi_name" "FlashVurn480 $version installer"
else
  scripts/windows-msi.sh "$version" "$stage/$folder" "$stage/$msi_name"
fi
mv "$stage/$zip_name" "$zip"
mv "$stage/$msi_name" "$msi"
(cd dist && sha256sum "$zip_name" "$msi_name" >SHA256SUMS)
echo "$zip"
echo "$msi"
echo "$root/dist/SHA256SUMS"
if [ -n "$signed" ]; then echo "signed with $FLASHVURN480_SIGN_PKCS12"; else echo "unsigned"; fi

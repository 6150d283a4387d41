#!/usr/bin/env bash
# Builds the Debian packages from a release build:
#   dist/flashvurn480_<version>_amd64.deb
#   dist/flashvurn480-records_<version>_amd64.deb (the site's records
#   service, its systemd unit, options file and man page)
# the wizard, flashvurn480-cli, vurnpack and the simulated module vurn480-sim
# in /usr/bin, with the desktop entry, icons, AppStream metainfo, man pages,
# bash completion and /usr/share/doc. Depends are computed by dpkg-shlibdeps.
#
# DEB_BUILD_DIR (default build-deb/) holds the release build and the staged
# tree; DEB_MAINTAINER names the maintainer in the package. The last line of
# the output is the path of the first package, the line before it the
# records service's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh
source scripts/project-version.sh
source scripts/package-flags.sh
ensure_build_deps
ensure_deb_deps

version=$(project_version)
package=flashvurn480
appid=org.flashvurn480.flashvurn480
homepage=https://flashvurn480.example.org
maintainer=${DEB_MAINTAINER:-"FlashVurn480 maintainers <maintainers@flashvurn480.example.org>"}
out=${DEB_BUILD_DIR:-$root/build-deb}
jobs=${JOBS:-$(nproc)}
# One date for every dated file, so that the same commit gives the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
programs=(flashvurn480 flashvurn480-cli vurnpack vurn480-sim)

package_cmake_flags
cmake -S . -B "$out" "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
cmake --build "$out" -j "$jobs" "${programs[@]/#/--target=}" --target=flashvurn480-records >&2

stage=$out/package-root
rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
share=$stage/usr/share
doc=$share/doc/$package

for program in "${programs[@]}"; do
  install -D -m 0755 "$out/bin/$program" "$stage/usr/bin/$program"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/$program"
done

install -D -m 0644 packaging/debian/flashvurn480.desktop "$share/applications/flashvurn480.desktop"
install -D -m 0644 packaging/icons/flashvurn480.svg "$share/icons/hicolor/scalable/apps/flashvurn480.svg"
for png in packaging/icons/hicolor/*/flashvurn480.png; do
  size=$(basename "$(dirname "$png")")
  install -D -m 0644 "$png" "$share/icons/hicolor/$size/apps/flashvurn480.png"
done

fill() {  # fill TEMPLATE: the release's facts into a template
  sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$day|g" -e "s|@APPID@|$appid|g" \
      -e "s|@HOMEPAGE@|$homepage|g" "$1"
}
install -d "$share/metainfo" "$share/man/man1" "$doc"
fill packaging/debian/metainfo.xml.in >"$share/metainfo/$appid.metainfo.xml"

python3 packaging/md2man.py docs/cli.md "update a VURN-480 module's firmware over a serial line, from a terminal" \
  "$version" "$day" >"$share/man/man1/flashvurn480-cli.1"
for page in packaging/man/*.1.in; do
  fill "$page" >"$share/man/man1/$(basename "$page" .in)"
done
gzip -9n "$share/man/man1/"*.1

install -D -m 0644 packaging/debian/flashvurn480-cli.bash-completion \
  "$share/bash-completion/completions/flashvurn480-cli"

fill packaging/debian/copyright >"$doc/copyright"
install -m 0644 packaging/debian/README.Debian "$doc/README.Debian"
write_changelog() {  # write_changelog PACKAGE DOC_FOLDER
  {
    echo "$1 ($version) bookworm; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$2/changelog.gz"
}
write_changelog "$package" "$doc"
find "$stage/usr" -type d -exec chmod 0755 {} +
find "$share" -type f -exec chmod 0644 {} +

# dpkg-shlibdeps reads the package's name from a debian/control of its own.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir "$shlibs/debian"
library_depends() {  # library_depends PACKAGE PROGRAM...: the libraries' packages
  local package=$1 found
  shift
  printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" >"$shlibs/debian/control"
  found=$(cd "$shlibs" && dpkg-shlibdeps -O "${@/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  [ -n "$found" ] || { echo "package-deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }
  echo "$found"
}
depends=$(library_depends "$package" "${programs[@]/#/$stage/usr/bin/}")

cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: electronics
Priority: optional
Homepage: $homepage
Description: firmware updater for VURN-480 device modules
 FlashVurn480 updates the firmware of a VURN-480 device module over an
 RS-232 serial line: a wizard that asks the module for its version,
 programs every line of the firmware package with resends and time limits,
 resets the module, removes stored events when needed and runs the ISP
 stage.
 .
 Also included: flashvurn480-cli, the same update from a terminal or a
 script (several modules at once on a production line), the package
 builder vurnpack, and vurn480-sim, a simulated module on a
 pseudo-terminal for trying the tool without hardware.
CONTROL
build_deb() {  # build_deb STAGE PACKAGE: prints the .deb's path
  local trees=(usr)
  [ -d "$1/lib" ] && trees+=(lib)
  (cd "$1" && find "${trees[@]}" -type f -print0 | sort -z | xargs -0 md5sum) >"$1/DEBIAN/md5sums"
  chmod 0644 "$1/DEBIAN/control" "$1/DEBIAN/md5sums"
  mkdir -p dist
  local deb=$root/dist/${2}_${version}_amd64.deb
  dpkg-deb --root-owner-group -Zxz --build "$1" "$deb" >/dev/null
  echo "$deb"
}
main_deb=$(build_deb "$stage" "$package")

# The records service: a package of its own from the same build.
records=flashvurn480-records
records_stage=$out/records-root
records_doc=$records_stage/usr/share/doc/$records
rm -rf "$records_stage"
install -d -m 0755 "$records_stage/DEBIAN" "$records_doc" "$records_stage/usr/share/man/man1"
install -D -m 0755 "$out/bin/$records" "$records_stage/usr/bin/$records"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$records_stage/usr/bin/$records"
install -D -m 0644 packaging/debian/records/$records.service "$records_stage/lib/systemd/system/$records.service"
install -D -m 0644 packaging/debian/records/$records.default "$records_stage/etc/default/$records"
install -m 0755 packaging/debian/records/postinst "$records_stage/DEBIAN/postinst"
echo "/etc/default/$records" >"$records_stage/DEBIAN/conffiles"
fill packaging/debian/records/$records.1.in | gzip -9n >"$records_stage/usr/share/man/man1/$records.1.gz"
fill packaging/debian/copyright >"$records_doc/copyright"
gzip -9n <docs/records.md >"$records_doc/records.md.gz"
write_changelog "$records" "$records_doc"
find "$records_stage/usr" "$records_stage/lib" "$records_stage/etc" -type d -exec chmod 0755 {} +
find "$records_stage/usr/share" -type f -exec chmod 0644 {} +
records_depends=$(library_depends "$records" "$records_stage/usr/bin/$records")
cat >"$records_stage/DEBIAN/control" <<CONTROL
Package: $records
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$records_stage" | cut -f1)
Depends: $records_depends, adduser
Section: electronics
Priority: optional
Homepage: $homepage
Description: records service for a site's VURN-480 firmware updates
 flashvurn480-records keeps the records of every VURN-480 module that the
 stations of a site programmed: which package (its SHA-256 and signer) went
 onto which module, when, where, by whom and how the run ended. Stations
 post their records over HTTP or HTTPS with a token of their own; a record
 sent twice is stored once. Viewers read them as JSON or as a CSV table,
 filtered by station, time, module or outcome, or summed up per day.
 .
 The records live in SQLite (the default) or PostgreSQL; a systemd unit
 runs the service as a user of its own.
CONTROL
records_deb=$(build_deb "$records_stage" "$records")
echo "$records_deb"
echo "$main_deb"

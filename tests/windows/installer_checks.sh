# Sourced by the Windows test stage after tests/windows/release_checks.sh,
# with the simulator and the signed package small.bin (and $work/vendor.pem)
# in place: the release's installer under wine as a technician's PC would
# run it (install, a whole update with the installed command line, the
# site's trusted key in ProgramData, an upgrade, removal).
# Uses the stage's run_wine, start_sim, run_against_sim, expect_in, $work,
# $version, $msi and $released.

program_files=$WINEPREFIX/drive_c/Program\ Files/FlashVurn480
site_settings=$WINEPREFIX/drive_c/ProgramData/FlashVurn480
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The "Apps & features" entries of FlashVurn480: ProductCode, version, publisher.
installed_entries() {
  run_wine reg query "$uninstall_key" /s 2>/dev/null | python3 tests/windows/uninstall_entries.py FlashVurn480
}
# Removes whatever an earlier, failed run left installed, and its settings.
installer_clean() {
  local code
  for code in $(installed_entries | cut -f1); do run_wine msiexec /x "$code" /qn || true; done
  rm -rf "$site_settings"
}
msiexec_ok() {  # msiexec_ok /i|/x FILE.msi: runs it silently, with its log on failure
  local rc=0
  run_wine msiexec "$1" "$(winepath -w "$2")" /qn /l*v 'C:\msiexec.log' || rc=$?
  [ "$rc" -eq 0 ] || { cat "$WINEPREFIX/drive_c/msiexec.log"; echo "msiexec $1 $2: exit code $rc" >&2; exit 1; }
}
start_menu_entries() {
  find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -name "$1" 2>/dev/null | wc -l
}
one_entry() {  # one_entry VERSION: exactly one "Apps & features" entry, of VERSION
  local entries
  entries=$(installed_entries)
  [ "$(printf '%s\n' "$entries" | grep -c .)" -eq 1 ] && [ "$(printf '%s' "$entries" | cut -f2)" = "$1" ] ||
    { printf '%s\n' "$entries"; echo "expected one \"Apps & features\" entry, version $1" >&2; exit 1; }
  [ "$(printf '%s' "$entries" | cut -f3)" = "$(project_copyright_holder)" ] ||
    { printf '%s\n' "$entries"; echo "the entry's publisher is not $(project_copyright_holder)" >&2; exit 1; }
}

part "the installer under wine: install, the Start menu, a whole update with the site's trusted key in ProgramData"
installer_clean
msiexec_ok /i "$root/$msi"
[ -f "$program_files/flashvurn480-cli.exe" ] && [ -f "$program_files/README.txt" ] ||
  { ls -la "$program_files"; echo "the programs were not installed" >&2; exit 1; }
for entry in FlashVurn480.lnk "FlashVurn480 quick start.lnk"; do
  [ "$(start_menu_entries "$entry")" -eq 1 ] || { echo "no Start-menu entry $entry" >&2; exit 1; }
done
one_entry "$version"
run_wine reg query 'HKLM\Software\Classes\Installer\Products' /s | tr -d '\r' | grep -q 'ProductIcon.*\.ico' ||
  { echo "the installed product has no icon for \"Apps & features\"" >&2; exit 1; }
# small.bin is signed by a key that only the site's settings trust.
mkdir -p "$site_settings/trusted-keys"
openssl pkey -in "$work/vendor.pem" -pubout -out "$site_settings/trusted-keys/vendor.pub.pem"
# The site's records setting there too: the run keeps its record where it says.
printf 'file = %s\r\nstation = site-pc\r\n' "$(winepath -w "$work/site-records.jsonl")" >"$site_settings/records.conf"
start_sim --app-version 124010125 --flash-out "$work/flash4.hex"
run_against_sim 0 "$work/run4.out" "$program_files/flashvurn480-cli.exe" --port COM5 P=small.bin --yes
expect_in "from small.bin, signed by vendor.pub.pem (" "$work/run4.out"
expect_in "[39] Disconnect RS 232 wire" "$work/run4.out"
python3 tests/windows/same_flash.py "$work/small.hex" "$work/flash4.hex"
python3 - "$work/site-records.jsonl" <<'PY'
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 1, f"one record expected in the site's records file, found {len(lines)}"
record = json.loads(lines[0])
for field, value in {"outcome": "programmed", "station": "site-pc", "package_file": "small.bin", "port": "COM5"}.items():
    assert record[field] == value, f"{field}: {record[field]!r}, not {value!r}"
PY

part "the installer under wine: a newer version over it leaves one entry; removal keeps the site's settings"
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
scripts/windows-msi.sh "$newer" "$released/FlashVurn480-$version" "$work/FlashVurn480-$newer.msi"
msiexec_ok /i "$work/FlashVurn480-$newer.msi"
one_entry "$newer"
for entry in FlashVurn480.lnk "FlashVurn480 quick start.lnk"; do
  [ "$(start_menu_entries "$entry")" -eq 1 ] || { echo "not one Start-menu entry $entry after the upgrade" >&2; exit 1; }
done
[ -f "$site_settings/trusted-keys/vendor.pub.pem" ] || { echo "the upgrade removed the site's trusted key" >&2; exit 1; }
[ -f "$site_settings/records.conf" ] || { echo "the upgrade removed the site's records setting" >&2; exit 1; }
msiexec_ok /x "$work/FlashVurn480-$newer.msi"
[ -z "$(installed_entries)" ] || { installed_entries; echo "an \"Apps & features\" entry is left" >&2; exit 1; }
[ ! -e "$program_files/flashvurn480-cli.exe" ] || { echo "the removal left the programs" >&2; exit 1; }
[ "$(start_menu_entries 'FlashVurn480*.lnk')" -eq 0 ] || { echo "the removal left Start-menu entries" >&2; exit 1; }
[ -f "$site_settings/trusted-keys/vendor.pub.pem" ] || { echo "the removal took the site's trusted key" >&2; exit 1; }
[ -f "$site_settings/records.conf" ] || { echo "the removal took the site's records setting" >&2; exit 1; }
rm -rf "$site_settings"

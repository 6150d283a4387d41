# Sourced by the Windows test stage once its programs are built: one
# release, signed with a test certificate made here, so that both what a
# technician unpacks and what osslsigncode accepts are checked on the same
# files; the rules for signing without running a release for each.
# Uses the stage's expect_in, $work, $bin, $root, $version; sets $zip,
# $msi and $released.

part "release.sh: the signing settings, a wrong password, no certificate"
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/key.pem" -out "$signing/cert.pem" -days 2 -sha256 \
  -config tests/windows/code-signing-test.cnf 2>/dev/null
password="test pass $RANDOM"
FLASHVURN480_SIGN_PASSWORD=$password openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" \
  -name flashvurn480-test -passout env:FLASHVURN480_SIGN_PASSWORD -out "$signing/codesign.p12"
# settings | rc of signing a program with them | what release.sh says
while IFS='|' read -r settings want says; do
  rm -f "$work/signed.exe"
  rc=0
  # shellcheck disable=SC2086  # the settings are words of env's own
  env -u FLASHVURN480_SIGN_PKCS12 -u FLASHVURN480_SIGN_PASSWORD $settings bash -c '
    set -euo pipefail
    source scripts/authenticode.sh
    signing_wanted || exit 3
    signing_start "$1"
    sign_file "$2" "$1/signed.exe" FlashVurn480' _ "$work" "$bin/vurnpack.exe" </dev/null >"$work/signing.out" 2>&1 ||
    rc=$?
  [ "$rc" -eq "$want" ] || { cat "$work/signing.out"; echo "signing with \"$settings\": exit $rc, expected $want" >&2; exit 1; }
  expect_in "$says" "$work/signing.out"
  [ "$want" -eq 0 ] || [ ! -e "$work/signed.exe" ] || { echo "a signed file was left with \"$settings\"" >&2; exit 1; }
done <<TABLE
|3|the programs and the installer are UNSIGNED
FLASHVURN480_SIGN_PASSWORD=x|1|FLASHVURN480_SIGN_PKCS12 is not: name the certificate too
FLASHVURN480_SIGN_PKCS12=$signing/codesign.p12|1|FLASHVURN480_SIGN_PASSWORD is not: set it
FLASHVURN480_SIGN_PKCS12=$signing/missing.p12 FLASHVURN480_SIGN_PASSWORD=x|1|which cannot be read
FLASHVURN480_SIGN_PKCS12=$signing/codesign.p12 FLASHVURN480_SIGN_PASSWORD=wrong|1|signing vurnpack.exe failed
TABLE

part "release.sh with a test certificate: the zip a technician unpacks, the installer, their checksums and signatures"
FLASHVURN480_SIGN_PKCS12=$signing/codesign.p12 FLASHVURN480_SIGN_PASSWORD=$password \
  scripts/release.sh >"$work/release-signed.out" 2>&1 || { cat "$work/release-signed.out"; exit 1; }
! grep -qF "$password" "$work/release-signed.out" || { echo "release.sh printed the password" >&2; exit 1; }
expect_in "signed with $signing/codesign.p12" "$work/release-signed.out"
zip=dist/FlashVurn480-$version-windows.zip
msi=dist/FlashVurn480-$version.msi
(cd dist && sha256sum --quiet -c SHA256SUMS) || { echo "dist/SHA256SUMS does not match the files" >&2; exit 1; }
for listed in "FlashVurn480-$version-windows.zip" "FlashVurn480-$version.msi"; do
  grep -q "  $listed\$" dist/SHA256SUMS || { cat dist/SHA256SUMS; echo "SHA256SUMS does not list $listed" >&2; exit 1; }
done
released=$work/released
rm -rf "$released" && mkdir -p "$released/msi"
python3 -m zipfile -e "$zip" "$released"
(cd "$released/msi" && msiextract "$root/$msi" >/dev/null)
signed_files=("$root/$msi")
for program in FlashVurn480.exe flashvurn480-cli.exe vurnpack.exe; do
  signed_files+=("$released/FlashVurn480-$version/$program" "$released/msi/FlashVurn480/$program")
done
for file in "${signed_files[@]}"; do
  osslsigncode verify -CAfile "$signing/cert.pem" -in "$file" >"$work/verify-sig.out" 2>&1 ||
    { cat "$work/verify-sig.out"; echo "not signed by the test certificate: $file" >&2; exit 1; }
done
# One byte changed where the signature covers it: in the programs' text, in
# the installer's string table.
python3 tests/windows/changed_copy.py "$released/FlashVurn480-$version/flashvurn480-cli.exe" "$work/changed.exe" \
  "usage: flashvurn480-cli"
python3 tests/windows/changed_copy.py "$root/$msi" "$work/changed.msi" "$(project_copyright_holder)"
for file in "$work/changed.exe" "$work/changed.msi"; do
  if osslsigncode verify -CAfile "$signing/cert.pem" -in "$file" >"$work/verify-sig.out" 2>&1; then
    cat "$work/verify-sig.out"; echo "a changed copy passed the signature check: $file" >&2; exit 1
  fi
done


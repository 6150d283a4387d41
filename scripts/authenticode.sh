# Sourced by release.sh: Authenticode signatures on the Windows programs and
# the installer with osslsigncode, when a code-signing certificate is given:
#   FLASHVURN480_SIGN_PKCS12         the certificate and its key (PKCS#12)
#   FLASHVURN480_SIGN_PASSWORD       the PKCS#12 file's password
#   FLASHVURN480_SIGN_TIMESTAMP_URL  an RFC 3161 timestamp server (optional)
# The password goes to osslsigncode in a file only its owner can read, never
# on a command line (where ps shows it) nor through a traced shell line.

# Whether the release is signed, saying so when it is not; refuses half a
# setting.
signing_wanted() {
  if [ -z "${FLASHVURN480_SIGN_PKCS12:-}" ]; then
    [ -z "${FLASHVURN480_SIGN_PASSWORD+set}" ] || {
      echo "release: FLASHVURN480_SIGN_PASSWORD is set but FLASHVURN480_SIGN_PKCS12 is not: name the certificate too" >&2
      exit 1
    }
    echo "release: FLASHVURN480_SIGN_PKCS12 is not set: the programs and the installer are UNSIGNED" >&2
    return 1
  fi
  [ -r "$FLASHVURN480_SIGN_PKCS12" ] || {
    echo "release: FLASHVURN480_SIGN_PKCS12 names $FLASHVURN480_SIGN_PKCS12, which cannot be read" >&2
    exit 1
  }
  [ -n "${FLASHVURN480_SIGN_PASSWORD+set}" ] || {
    echo "release: FLASHVURN480_SIGN_PKCS12 is set but FLASHVURN480_SIGN_PASSWORD is not: set it (empty for a certificate without one)" >&2
    exit 1
  }
  return 0
}

# signing_start DIR: writes the password into DIR (the caller's private
# temporary folder, removed by the caller).
signing_start() {
  signing_pass_file=$1/sign-password
  (umask 077 && printenv FLASHVURN480_SIGN_PASSWORD >"$signing_pass_file")
}

# sign_file IN OUT "DESCRIPTION": OUT is IN with an Authenticode signature.
sign_file() {
  local timestamp=()
  [ -z "${FLASHVURN480_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$FLASHVURN480_SIGN_TIMESTAMP_URL")
  rm -f "$2"
  if ! osslsigncode sign -pkcs12 "$FLASHVURN480_SIGN_PKCS12" -readpass "$signing_pass_file" -h sha256 \
      -n "$3" "${timestamp[@]}" -in "$1" -out "$2" >"$2.log" 2>&1; then
    cat "$2.log" >&2
    rm -f "$2" "$2.log"
    echo "release: signing $(basename "$1") failed (see above: a wrong password, or the timestamp server?)" >&2
    exit 1
  fi
  rm -f "$2.log"
}

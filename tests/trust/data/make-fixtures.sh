#!/usr/bin/env bash
# Makes the signature tests' fixtures with the openssl command-line tool, as
# a vendor would: two packages, two P-256 keys and signatures, and keys of
# the wrong kinds. The private keys are thrown away; only public keys,
# packages, signatures and the fingerprints that sha256sum gives are kept.
#
#   tests/trust/data/make-fixtures.sh PATH/TO/vurnpack
set -euo pipefail
vurnpack=$(realpath "$1")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

records() {  # $1 lines of 16 bytes, seeded by $2
  python3 - "$1" "$2" <<'PY'
import sys
count, seed = int(sys.argv[1]), int(sys.argv[2])
for line in range(count):
    data = bytes((line * 7 + b * 13 + seed) & 0xFF for b in range(16))
    raw = bytes([16, (line * 16) >> 8, (line * 16) & 0xFF, 0]) + data
    print(":" + (raw + bytes([-sum(raw) & 0xFF])).hex().upper())
print(":00000001FF")
PY
}
records 4 1 >"$work/a.hex"
records 5 2 >"$work/b.hex"
"$vurnpack" build --version 1.25 --build-time 1765886400 --seed 11 "$work/a.hex" -o pkg-a.bin
"$vurnpack" build --version 1.26 --build-time 1765886400 --seed 12 "$work/b.hex" -o pkg-b.bin

for name in acme other; do
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$name.pem"
  openssl pkey -in "$work/$name.pem" -pubout -out "$name.pub.pem"
done
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out "$work/p384.pem"
openssl pkey -in "$work/p384.pem" -pubout -out p384.pub.pem
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/rsa.pem"
openssl pkey -in "$work/rsa.pem" -pubout -out rsa.pub.pem

openssl dgst -sha256 -sign "$work/acme.pem" -out pkg-a.bin.sig pkg-a.bin
openssl dgst -sha256 -sign "$work/acme.pem" -out pkg-b.bin.sig pkg-b.bin
openssl dgst -sha256 -sign "$work/other.pem" -out pkg-a.bin.other.sig pkg-a.bin

for name in acme other; do
  echo "$name.pub.pem $(openssl pkey -pubin -in "$name.pub.pem" -outform DER | sha256sum | cut -d' ' -f1)"
done >fingerprints.txt

# acme's key with its outer length in the long form: BER, which openssl reads
# and writes anew as DER, so a fingerprint over the file's bytes would differ
# from the one openssl shows.
openssl pkey -pubin -in acme.pub.pem -outform DER |
  python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.stdout.buffer.write(b"\x30\x81" + d[1:])' |
  openssl base64 | { echo "-----BEGIN PUBLIC KEY-----"; cat; echo "-----END PUBLIC KEY-----"; } >acme-ber.pub.pem

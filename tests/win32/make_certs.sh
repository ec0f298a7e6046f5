#!/bin/sh
# Makes the certificates of the tests' local HTTPS server in folder $1: a CA (ca.pem), a
# leaf for localhost (good.pem/.key), one for another name (wrong.pem/.key), and one for
# localhost from a second CA that nobody trusts (stranger.pem/.key).
set -eu
d=$1
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
# shellcheck disable=SC2086
ca() {
    # shellcheck disable=SC2086
    openssl req -x509 $ec -keyout "$d/$1.key" -out "$d/$1.pem" -days 2 -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
leaf() {
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
        "$2" >"$d/$1.ext"
    # shellcheck disable=SC2086
    openssl req -new $ec -keyout "$d/$1.key" -out "$d/$1.csr" -subj "/CN=$1"
    openssl x509 -req -in "$d/$1.csr" -CA "$d/$4.pem" -CAkey "$d/$4.key" -set_serial "$3" \
        -days 2 -out "$d/$1.pem" -extfile "$d/$1.ext"
}
ca ca "vlmr test CA"
ca other-ca "vlmr untrusted CA"
leaf good "DNS:localhost,IP:127.0.0.1" 10 ca
leaf wrong "DNS:wrong.example" 11 ca
leaf stranger "DNS:localhost,IP:127.0.0.1" 12 other-ca

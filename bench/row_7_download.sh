#!/bin/sh
# Two rows: a 256 MiB file over loopback HTTPS from the tests' server (tests/https_server.py,
# with a CA made here), fetched by the launcher's fetch into a file (bench-fetch) and by
# `curl -o` trusting the same CA: throughput, and CPU time (user and system), neither
# program's start counted. Each download is checked whole (size and bytes). BENCH_RUNS runs,
# the two in turn.
#   sh bench/row_7_download.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

bench_build_missing 7 bench-fetch bench-time

work=$(mktemp -d)
server=''
# the server ends with this script, which keeps its own exit status
stop() {
    status=$?
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap stop EXIT
size=268435456

# A CA of this run and a certificate from it for the loopback names, as the tests make them.
echo "row 7: certificates and a 256 MiB file" >&2
log=$work/openssl.log
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj "/CN=vlmr bench CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    >"$log" 2>&1
printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$work/good.ext"
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/good.key" -out "$work/good.csr" -subj "/CN=localhost" >>"$log" 2>&1
openssl x509 -req -in "$work/good.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 \
    -days 2 -out "$work/good.pem" -extfile "$work/good.ext" >>"$log" 2>&1
mkdir "$work/root"
head -c "$size" /dev/urandom >"$work/root/big.bin"

# The wrong-name port is not used here: it gets the good certificate too.
/usr/bin/python3 tests/https_server.py --cert "$work/good.pem" --key "$work/good.key" \
    --wrong-cert "$work/good.pem" --wrong-key "$work/good.key" --root "$work/root" \
    --port-file "$work/ports" &
server=$!
waited=0
while [ ! -s "$work/ports" ]; do
    waited=$((waited + 1))
    if [ "$waited" -gt 150 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "row 7: the HTTPS server didn't come up" >&2
        exit 1
    fi
    sleep 0.1
done
read -r port _ <"$work/ports"
url_host=localhost:$port

export VLMR_TEST_CA_FILE="$work/ca.pem" no_proxy='*' NO_PROXY='*'

# The download in $work/got must be the file, whole; it goes once checked.
check_got() {
    have=$(wc -c <"$work/got")
    if [ "$have" -ne "$size" ] || ! cmp -s "$work/got" "$work/root/big.bin"; then
        echo "row 7: WRONG: what $1 delivered is not the file ($have bytes of $size)" >&2
        exit 1
    fi
    rm -f "$work/got"
}
mib() { echo "$size $1" | awk '{ printf "%.1f", $1 / 1048576 / $2 }'; }
# "WALL CPU" of a whole run of curl less a bare start of it (curl --version) just before: the
# launcher's figures leave its start out too.
curl_net() {
    "$build/bench-time" "$work/bare" curl --version >/dev/null
    "$build/bench-time" "$work/time" curl -sS --fail --noproxy '*' --cacert "$work/ca.pem" \
        -o "$work/got" "https://$url_host/big.bin"
    cat "$work/time" "$work/bare" | tr '\n' ' ' | awk '{ printf "%.6f %.6f\n", $1 - $3, $2 - $4 }'
}

l_rate='' r_rate='' l_cpu='' r_cpu=''
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 7: run $i of $runs" >&2
    # the launcher's program times the fetch itself, without its start: the launcher runs
    # already when it downloads
    out=$("$build/bench-fetch" "$url_host" /big.bin "$work/got")
    check_got bench-fetch
    l_rate="$l_rate $(mib "${out% *}")" l_cpu="$l_cpu ${out#* }"
    out=$(curl_net)
    check_got curl
    r_rate="$r_rate $(mib "${out% *}")" r_cpu="$r_cpu ${out#* }"
    i=$((i + 1))
done
bench_row "download, 256 MiB over loopback HTTPS" MiB/s "$l_rate" "curl -o" "$r_rate" ">=" 0.95
bench_row "download, CPU" s "$l_cpu" "curl -o" "$r_cpu" "<=" 1.05

#!/bin/bash
# Download speed of the client engine (ftp_engine_bench) beside curl from
# the same vsftpd on 127.0.0.1, over explicit TLS (data sessions must resume
# the control session: require_ssl_reuse) and in plain FTP, in one run.
# Prints one line per figure: the median MB/s of ROUNDS runs.
#
# usage: ftps_bench [ENGINE_BENCH] [SIZE_MIB] [ROUNDS]
#   ENGINE_BENCH: the ftp_engine_bench program (default: beside this script)
#   SIZE_MIB:     size of the downloaded file (default 256)
#   ROUNDS:       timed runs per client and mode, alternating (default 3)
#
# vsftpd is fetched with `apt-get download` and run from a temporary folder
# on a high port with a temporary configuration and a throw-away
# certificate: nothing is installed and no system service is started.
set -euo pipefail
set -m

here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-$here/ftp_engine_bench}
size_mib=${2:-256}
rounds=${3:-3}
work=$(mktemp -d /tmp/ftps-bench-XXXXXX)
pids=()

source "$here/bench_peers.sh"
trap cleanup EXIT

mkdir -p "$work/srv" "$work/empty" "$work/pkg"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/srv/big.bin"
bytes=$((size_mib * 1024 * 1024))
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null

(cd "$work/pkg" && apt-get download -q vsftpd libwrap0 > "$work/apt.log" 2>&1) ||
    { echo "vsftpd: not available (apt-get download failed)"; exit 1; }
for deb in "$work"/pkg/*.deb; do dpkg-deb -x "$deb" "$work/pkg/root"; done
export LD_LIBRARY_PATH="$work/pkg/root/lib/x86_64-linux-gnu:$work/pkg/root/usr/lib/x86_64-linux-gnu"

port=$(free_port)
write_vsftpd_conf "$port" <<CONF
xferlog_enable=NO
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=NO
force_anon_data_ssl=NO
require_ssl_reuse=YES
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
CONF
"$work/pkg/root/usr/sbin/vsftpd" "$work/vsftpd.conf" > "$work/vsftpd.log" 2>&1 &
pids+=($!)
wait_port "$port" || { echo "vsftpd did not start"; cat "$work/vsftpd.log"; exit 1; }
url="ftp://127.0.0.1:$port/big.bin"

# MB/s of one curl download, from RETR to the end.
curl_speed() {
    curl -sS "$@" -o "$work/out.bin" -w '%{size_download} %{time_pretransfer} %{time_total}\n' "$url" |
        awk -v want="$bytes" '$1 != want {print "short download: " $1 > "/dev/stderr"; exit 1}
                              {printf "%.1f\n", $1 / ($3 - $2) / 1e6}'
}

engine_speed() {
    "$engine" --host 127.0.0.1 --port "$port" --user anonymous --password bench@ --passive "$@" \
        --get big.bin --out "$work/out.bin" | awk '/^get/ {print $6}'
    cmp -s "$work/out.bin" "$work/srv/big.bin" || { echo "engine download differs" >&2; exit 1; }
}

declare -A runs=()
for _ in $(seq "$rounds"); do
    runs[curl-tls]+="$(curl_speed --ssl-reqd -k) "
    runs[engine-tls]+="$(engine_speed --tls) "
    runs[curl-plain]+="$(curl_speed) "
    runs[engine-plain]+="$(engine_speed) "
done
for name in curl-tls engine-tls curl-plain engine-plain; do
    printf '%s download %d MiB from vsftpd: %s MB/s (median of %d)\n' "$name" "$size_mib" \
        "$(tr ' ' '\n' <<< "${runs[$name]}" | grep . | median)" "$rounds"
done

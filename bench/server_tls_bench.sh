#!/bin/bash
# Download speed of dockhand over explicit TLS beside vsftpd over TLS, both
# with curl --ssl-reqd on 127.0.0.1 in the same run (data sessions must
# resume the control session on both servers), and both in plain FTP for
# the cost of TLS. Prints one line per figure: the median MB/s of ROUNDS runs.
#
# usage: server_tls_bench [DOCKHAND] [SIZE_MIB] [ROUNDS]
#   DOCKHAND: the dockhand program (default: the one beside this script)
#   SIZE_MIB: size of the downloaded file (default 256)
#   ROUNDS:   timed runs per server and mode, alternating (default 5)
#
# vsftpd is fetched with `apt-get download` and run from a temporary folder
# on a high port with a temporary configuration and a throw-away
# certificate: nothing is installed and no system service is started.
set -euo pipefail
set -m

here=$(cd "$(dirname "$0")" && pwd)
dockhand=${1:-$here/dockhand}
size_mib=${2:-256}
rounds=${3:-5}
work=$(mktemp -d /tmp/server-tls-bench-XXXXXX)
pids=()

source "$here/bench_peers.sh"
trap cleanup EXIT

mkdir -p "$work/srv" "$work/empty" "$work/pkg" "$work/home"
chmod 755 "$work" "$work/srv"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/srv/big.bin"
chmod 644 "$work/srv/big.bin"
bytes=$((size_mib * 1024 * 1024))
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null

# The same certificate for both servers: the handshakes cost the same.
DOCKHAND_HOME="$work/home" "$dockhand" --headless --port 0 --addr 127.0.0.1 --root "$work/srv" \
    --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" > "$work/dockhand.log" &
pids+=($!)
declare -A pid=([dockhand]=$!)
for _ in $(seq 100); do grep -q listening "$work/dockhand.log" 2>/dev/null && break; sleep 0.1; done
declare -A url=([dockhand]="ftp://127.0.0.1:$(head -1 "$work/dockhand.log" | sed 's/.*://')/big.bin")
servers=(dockhand)

if (cd "$work/pkg" && apt-get download -q vsftpd libwrap0 > "$work/apt.log" 2>&1); then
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
    pid[vsftpd]=$!
    wait_port "$port" && { url[vsftpd]="ftp://127.0.0.1:$port/big.bin"; servers+=(vsftpd); }
else
    echo "vsftpd: not available (apt-get download failed), dockhand measured alone"
fi
cat "$work/srv/big.bin" > /dev/null  # into the page cache for both alike

# MB/s of one curl download, from RETR to the end; the file is compared.
speed() {
    curl -sS "$@" -o "$work/out.bin" -w '%{size_download} %{time_pretransfer} %{time_total}\n' |
        awk -v want="$bytes" '$1 != want {print "short download: " $1 > "/dev/stderr"; exit 1}
                              {printf "%.1f\n", $1 / ($3 - $2) / 1e6}'
    cmp -s "$work/out.bin" "$work/srv/big.bin" || { echo "download differs: $*" >&2; exit 1; }
}

# MB/s of our client engine (ftp_engine_bench, when built beside this script) from dockhand over TLS.
engine_speed() {
    local port=${url[dockhand]#ftp://127.0.0.1:}
    "$here/ftp_engine_bench" --host 127.0.0.1 --port "${port%%/*}" --user anonymous --password bench@ --passive \
        --tls --get big.bin --out "$work/out.bin" | awk '/^get/ {print $6}'
    cmp -s "$work/out.bin" "$work/srv/big.bin" || { echo "engine download differs" >&2; exit 1; }
}

# CPU time of a server in clock ticks, its finished session processes included
# (vsftpd serves each session in a child): less sensitive to a busy machine
# than the speed.
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat"; }

declare -A runs=() ticks=()
for _ in $(seq "$rounds"); do
    for s in "${servers[@]}"; do
        for mode in tls plain; do
            before=$(cpu_ticks "${pid[$s]}")
            if [[ $mode == tls ]]; then runs[$s-$mode]+="$(speed --ssl-reqd -k "${url[$s]}") "
            else runs[$s-$mode]+="$(speed "${url[$s]}") "; fi
            sleep 0.2  # vsftpd's parent collects the finished session's times
            ticks[$s-$mode]=$(( ${ticks[$s-$mode]:-0} + $(cpu_ticks "${pid[$s]}") - before ))
        done
    done
    if [[ -x "$here/ftp_engine_bench" ]]; then runs[engine-tls]+="$(engine_speed) "; fi
done
if [[ -n "${runs[engine-tls]:-}" ]]; then
    printf 'download of %d MiB with our client engine (--tls) on 127.0.0.1, dockhand, tls: %s MB/s (median of %d)\n' \
        "$size_mib" "$(tr ' ' '\n' <<< "${runs[engine-tls]}" | grep . | median)" "$rounds"
fi
for s in "${servers[@]}"; do
    for mode in tls plain; do
        printf 'download of %d MiB with curl on 127.0.0.1, %s, %s: %s MB/s (median of %d)\n' "$size_mib" "$s" \
            "$mode" "$(tr ' ' '\n' <<< "${runs[$s-$mode]}" | grep . | median)" "$rounds"
    done
done
hz=$(getconf CLK_TCK)
for s in "${servers[@]}"; do
    for mode in tls plain; do
        printf 'server CPU time per download of %d MiB, %s, %s: %.2f s\n' "$size_mib" "$s" "$mode" \
            "$(awk -v t="${ticks[$s-$mode]}" -v r="$rounds" -v hz="$hz" 'BEGIN {print t / r / hz}')"
    done
done
ratio() { paste -d' ' <(tr ' ' '\n' <<< "$1" | grep .) <(tr ' ' '\n' <<< "$2" | grep .) | awk '{printf "%.3f\n", $1 / $2}' | median; }
if [[ " ${servers[*]} " == *" vsftpd "* ]]; then
    echo "TLS download speed dockhand / vsftpd: $(ratio "${runs[dockhand-tls]}" "${runs[vsftpd-tls]}") (median of the pairs)"
fi
echo "dockhand TLS / plain download speed: $(ratio "${runs[dockhand-tls]}" "${runs[dockhand-plain]}") (median of the pairs)"

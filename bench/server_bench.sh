#!/bin/bash
# Download speed of dockhand beside vsftpd and pure-ftpd with the same
# client (curl) on 127.0.0.1, upload speed, 200 simultaneous downloads and
# dockhand's memory; then the download over TLS beside vsftpd over TLS
# (server_tls_bench). Prints one line per figure.
#
# usage: server_bench [CASE] [DOCKHAND] [ROUNDS]
#   DOCKHAND: the dockhand program (default: the one beside this script)
#   ROUNDS:   timed runs per server, alternating between them (default 5)
#   CASE:     one case alone instead of all of the above:
#     --small-files N    N downloads of 4 KiB over one session (Python's ftplib,
#                        passive), three rounds per server, interleaved;
#                        prints files/s per server and dockhand / the best peer
#     --list N           curl's LIST of a folder of N files, three rounds per
#                        server, interleaved; prints seconds per server and
#                        the best peer's time / dockhand's
#     --idle-sessions N  N logged-in idle sessions on dockhand; prints the
#                        resident memory they add and how soon a new session
#                        is served meanwhile
#
# vsftpd and pure-ftpd are fetched with `apt-get download` and run from a
# temporary folder on high ports with temporary configurations: nothing is
# installed and no system service is started.
set -euo pipefail
# Job control: every server gets a process group of its own, so that the
# cleanup ends its session processes too.
set -m

here=$(cd "$(dirname "$0")" && pwd)
case_name=""
case_size=0
case "${1:-}" in
--small-files | --list | --idle-sessions)
    case_name=${1#--}
    case_size=${2:?"$1 needs a number"}
    shift 2
    ;;
esac
dockhand=${1:-$here/dockhand}
rounds=${2:-5}
sessions=200
work=$(mktemp -d /tmp/server-bench-XXXXXX)
pids=()

source "$here/bench_peers.sh"
trap cleanup EXIT

# MB/s of one download, timed from RETR to the end (logins are left out:
# pure-ftpd's takes seconds by design).
download_speed() {
    curl -sS -o /dev/null -w '%{size_download} %{time_pretransfer} %{time_total}\n' "$1" |
        awk -v want="$2" '$1 != want {print "short download: " $1 > "/dev/stderr"; exit 1}
                          {printf "%.0f\n", $1 / ($3 - $2) / 1e6}'
}

upload_speed() {
    curl -sS -T "$1" -w '%{size_upload} %{time_pretransfer} %{time_total}\n' "$2" |
        awk '{printf "%.0f\n", $1 / ($3 - $2) / 1e6}'
}

# Seconds for $sessions simultaneous downloads of $2 bytes each; fails unless all arrive whole.
simultaneous() {
    local url=$1 size=$2 start end
    rm -f "$work"/sizes.*
    start=$(date +%s.%N)
    for i in $(seq "$sessions"); do
        curl -sS -o /dev/null -w '%{size_download}\n' "$url" > "$work/sizes.$i" 2>&1 &
    done
    wait_clients
    end=$(date +%s.%N)
    ok=$(cat "$work"/sizes.* | grep -cx "$size" || true)
    echo "$ok $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')"
}

# Waits for the curl processes of this shell (the servers run elsewhere).
wait_clients() {
    for job in $(jobs -p); do
        case " ${pids[*]} " in *" $job "*) ;; *) wait "$job" || true ;; esac
    done
}

compared() {
    local url=$1 file=$2 ok=0
    for i in $(seq "$sessions"); do
        (curl -sS "$url" | cmp -s - "$file" && echo ok > "$work/same.$i") &
    done
    wait_clients
    ls "$work"/same.* 2>/dev/null | wc -l
}

memory() { awk -v k="$2" '$1 == k":" {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# --- files -----------------------------------------------------------------
mkdir -p "$work/srv" "$work/up" "$work/empty" "$work/srv/small"
chmod 755 "$work" "$work/srv" "$work/srv/small"
small_files=${case_size:-300}
[ "$case_name" = small-files ] || small_files=300
for i in $(seq 0 $((small_files - 1))); do head -c 4096 /dev/urandom > "$work/srv/small/$i.bin"; done
chmod 644 "$work"/srv/small/*
if [ "$case_name" = list ]; then
    mkdir -p "$work/srv/list"
    (cd "$work/srv/list" && seq -f "file-%06g.txt" "$case_size" | xargs touch)
    chmod 755 "$work/srv/list"
fi
if [ -z "$case_name" ]; then
    head -c 1G /dev/zero > "$work/srv/big.bin"
    head -c 16M /dev/urandom > "$work/srv/many.bin"
    head -c 1M /dev/urandom > "$work/srv/mid.bin"
    chmod 644 "$work"/srv/*.bin
    big=$(stat -c %s "$work/srv/big.bin")
    many=$(stat -c %s "$work/srv/many.bin")
    cat "$work"/srv/*.bin > /dev/null  # into the page cache for every server alike
fi
cat "$work"/srv/small/* > /dev/null

# --- servers -----------------------------------------------------------------
ulimit -n "$(ulimit -Hn)"
# Idle sessions are held as long as it takes to open them all.
held=()
[ "$case_name" = idle-sessions ] && held=(--idle-timeout 0 --login-timeout 0)
DOCKHAND_HOME="$work" "$dockhand" --headless --port 0 --addr 127.0.0.1 --root "$work/srv" "${held[@]}" \
    > "$work/dockhand.log" &
dockhand_pid=$!
pids+=("$dockhand_pid")
for _ in $(seq 100); do grep -q listening "$work/dockhand.log" 2>/dev/null && break; sleep 0.1; done
dport=$(head -1 "$work/dockhand.log" | sed 's/.*://')
declare -A url=([dockhand]="ftp://127.0.0.1:$dport/")
declare -A upurl=()

DOCKHAND_HOME="$work" "$dockhand" --headless --port 0 --addr 127.0.0.1 --root "$work/up" --write > "$work/dockhand-up.log" &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/dockhand-up.log" 2>/dev/null && break; sleep 0.1; done
upurl[dockhand]="ftp://127.0.0.1:$(head -1 "$work/dockhand-up.log" | sed 's/.*://')/"

peers=()
pkg="$work/pkg"
mkdir -p "$pkg"
if (cd "$pkg" && apt-get download -q vsftpd libwrap0 pure-ftpd pure-ftpd-common > "$work/apt.log" 2>&1); then
    for deb in "$pkg"/*.deb; do dpkg-deb -x "$deb" "$pkg/root"; done
    export LD_LIBRARY_PATH="$pkg/root/lib/x86_64-linux-gnu:$pkg/root/usr/lib/x86_64-linux-gnu"

    vport=$(free_port)
    write_vsftpd_conf "$vport" <<CONF
max_clients=0
max_per_ip=0
xferlog_enable=NO
CONF
    "$pkg/root/usr/sbin/vsftpd" "$work/vsftpd.conf" > "$work/vsftpd.log" 2>&1 &
    pids+=($!)
    wait_port "$vport" && { url[vsftpd]="ftp://127.0.0.1:$vport/"; peers+=(vsftpd); }

    pport=$(free_port)
    printf 'benchpw\nbenchpw\n' | "$pkg/root/usr/bin/pure-pw" useradd bench -u 65534 -g 65534 -d "$work/srv" \
        -f "$work/pure.passwd" -F "$work/pure.pdb" -m > /dev/null
    # pure-pw's own hash costs seconds of CPU per login by design; 200
    # logins at once would measure that instead of the transfers.
    if hash=$(openssl passwd -1 benchpw 2>/dev/null); then
        awk -F: -v h="$hash" 'BEGIN {OFS = ":"} {$2 = h; print}' "$work/pure.passwd" > "$work/pure.md5"
        "$pkg/root/usr/bin/pure-pw" mkdb "$work/pure.pdb" -f "$work/pure.md5"
    fi
    # -L: no cut in long listings (its default shows the first 2,000 entries).
    "$pkg/root/usr/sbin/pure-ftpd" -S "127.0.0.1,$pport" -l "puredb:$work/pure.pdb" -H -E \
        -c $((sessions + 50)) -C $((sessions + 50)) -L 1000000:8 > "$work/pure-ftpd.log" 2>&1 &
    pids+=($!)
    wait_port "$pport" && { url[pure-ftpd]="ftp://bench:benchpw@127.0.0.1:$pport/"; peers+=(pure-ftpd); }
else
    echo "vsftpd, pure-ftpd: not available (apt-get download failed), dockhand measured alone"
fi
servers=(dockhand "${peers[@]}")

sessions_py="$here/server_bench_sessions.py"

# Rounds of one case, interleaved between the servers; $1 the case's
# function (given a server's URL, prints a number), the median per server
# into `result`.
declare -A result=()
interleaved() {
    local -A runs=()
    for _ in 1 2 3; do
        for s in "${servers[@]}"; do runs[$s]+="$("$1" "${url[$s]}") "; done
    done
    for s in "${servers[@]}"; do result[$s]=$(tr ' ' '\n' <<< "${runs[$s]}" | grep . | median); done
}

# The best peer's figure: the highest (higher_is_better=1) or the lowest.
best_peer() {
    for s in "${peers[@]}"; do echo "${result[$s]}"; done | sort -g | if [ "$1" = 1 ]; then tail -1; else head -1; fi
}

small_files_rate() { /usr/bin/python3 "$sessions_py" small "$1" "$small_files"; }

# Seconds of one LIST with its login (curl's pretransfer time would leave
# out the listing that a server builds before its 150), checked for every name.
list_seconds() {
    curl -sS -o "$work/listing" -w '%{time_connect} %{time_total}\n' "$1list/" |
        awk '{printf "%.3f\n", $2 - $1}'
    local names
    names=$(grep -c 'file-' "$work/listing")
    [ "$names" = "$case_size" ] || echo "LIST of $1: $names of $case_size names" >&2
}

case "$case_name" in
small-files)
    interleaved small_files_rate
    for s in "${servers[@]}"; do echo "small files $s ${result[$s]}"; done
    [ ${#peers[@]} -gt 0 ] &&
        echo "small files dockhand/best $(awk -v d="${result[dockhand]}" -v b="$(best_peer 1)" 'BEGIN {printf "%.2f", d / b}')"
    exit 0
    ;;
list)
    interleaved list_seconds
    for s in "${servers[@]}"; do echo "list $case_size $s ${result[$s]} s"; done
    [ ${#peers[@]} -gt 0 ] &&
        echo "list dockhand/best $(awk -v d="${result[dockhand]}" -v b="$(best_peer 0)" 'BEGIN {printf "%.2f", b / d}')"
    exit 0
    ;;
idle-sessions)
    read -r idle_kib held_kib login_ms retr_ms <<< "$(/usr/bin/python3 "$sessions_py" hold "${url[dockhand]}" \
        "$dockhand_pid" "$case_size")"
    echo "idle sessions $case_size rss $(((held_kib - idle_kib) / case_size)) KiB"
    echo "idle sessions $case_size: dockhand $idle_kib KiB idle, $held_kib KiB with them"
    echo "idle sessions $case_size: a new session logs in in $login_ms ms, its RETR of 4 KiB is answered in $retr_ms ms"
    exit 0
    ;;
esac

echo "dockhand resident memory, idle: $(memory "$dockhand_pid" VmRSS) MiB"

# --- single downloads, alternating servers ----------------------------------
declare -A speeds=()
for _ in $(seq "$rounds"); do
    for s in "${servers[@]}"; do
        speeds[$s]+="$(download_speed "${url[$s]}big.bin" "$big") "
    done
done
for s in "${servers[@]}"; do
    echo "download of 1 GiB with curl on 127.0.0.1, $s: $(tr ' ' '\n' <<< "${speeds[$s]}" | grep . | median) MB/s (median of $rounds)"
done
for s in "${peers[@]}"; do
    ratios=$(paste -d' ' <(tr ' ' '\n' <<< "${speeds[dockhand]}" | grep .) <(tr ' ' '\n' <<< "${speeds[$s]}" | grep .) |
        awk '{printf "%.3f\n", $1 / $2}' | median)
    echo "download speed dockhand / $s: $ratios (median of the pairs)"
done
echo "dockhand peak resident memory after $((rounds * 1)) downloads of 1 GiB: $(memory "$dockhand_pid" VmHWM) MiB"

# --- upload ------------------------------------------------------------------
up=""
for _ in $(seq "$rounds"); do up+="$(upload_speed "$work/srv/big.bin" "${upurl[dockhand]}up.bin") "; done
cmp -s "$work/srv/big.bin" "$work/up/up.bin" || echo "upload to dockhand: the stored file differs" >&2
echo "upload of 1 GiB with curl on 127.0.0.1, dockhand: $(tr ' ' '\n' <<< "$up" | grep . | median) MB/s (median of $rounds)"

# --- many sessions at once ---------------------------------------------------
for s in "${servers[@]}"; do
    read -r ok seconds <<< "$(simultaneous "${url[$s]}many.bin" "$many")"
    echo "$sessions simultaneous downloads of 16 MiB, $s: $ok/$sessions whole, $seconds s," \
        "$(awk -v n="$ok" -v b="$many" -v t="$seconds" 'BEGIN {printf "%.0f", n * b / t / 1e6}') MB/s together"
done
echo "dockhand peak resident memory with $sessions simultaneous downloads: $(memory "$dockhand_pid" VmHWM) MiB"
echo "$sessions simultaneous downloads from dockhand compared byte for byte: $(compared "${url[dockhand]}many.bin" "$work/srv/many.bin")/$sessions identical"

# --- sessions: small files, 1,000 sessions, memory ----------------------------
for s in "${servers[@]}"; do
    echo "300 downloads of 4 KiB over one session, $s: $(/usr/bin/python3 "$sessions_py" small "${url[$s]}") files/s"
done
for s in "${servers[@]}"; do
    read -r failed seconds <<< "$(/usr/bin/python3 "$sessions_py" many "${url[$s]}")"
    echo "1000 sessions (login, 1 MiB get, quit; 100 at a time), $s: $failed failed, $seconds s"
done
echo "dockhand resident memory with 1000 idle sessions: $(/usr/bin/python3 "$sessions_py" idle "${url[dockhand]}" "$dockhand_pid") MiB"
echo "dockhand resident memory with one client flooding unread replies: $(/usr/bin/python3 "$sessions_py" flood "${url[dockhand]}" "$dockhand_pid") MiB"

# --- over TLS ------------------------------------------------------------------
"$here/server_tls_bench" "$dockhand" 256 "$rounds"

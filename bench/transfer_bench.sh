#!/bin/bash
# The main window's transfers (transfer_bench) beside the engine alone
# (ftp_engine_bench) and lftp, against dockhand and pyftpdlib on 127.0.0.1,
# in one run. Prints the programs' own lines, each prefixed by the server.
#
# usage: transfer_bench.sh [BIN_DIR] [SIZE_MIB] [FILES] [ROUNDS]
#   BIN_DIR:  folder of transfer_bench, ftp_engine_bench and dockhand
#             (default: ../build/test/bin beside this script)
#   SIZE_MIB: size of the file moved by --get and --put (default 1024)
#   FILES:    number of 4 KiB files of the queue (default 2000)
#   ROUNDS:   rounds of engine and window transfers of the big file (default 3)
set -euo pipefail
set -m

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/test/bin}
size_mib=${2:-1024}
files=${3:-2000}
rounds=${4:-3}
work=$(mktemp -d /tmp/transfer-bench-XXXXXX)
pids=()

source "$here/bench_peers.sh"
trap cleanup EXIT

mkdir -p "$work/srv/many" "$work/home" "$work/mirror"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/srv/big.bin"
for i in $(seq "$files"); do head -c 4096 /dev/urandom > "$work/srv/many/f$i.bin"; done
cp "$work/srv/big.bin" "$work/up.bin"
# The first download must not share the disk with the write-back of the
# files just made.
sync

start_dockhand() {
    DOCKHAND_HOME="$work/home" "$bin/dockhand" --headless --port 0 --addr 127.0.0.1 --root "$work/srv" --write \
        --user ann --password pw > "$work/dockhand.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        port=$(sed -n 's/^dockhand listening on .*:\([0-9]*\)$/\1/p' "$work/dockhand.log")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    return 1
}

start_pyftpd() {
    port=$(free_port)
    /usr/bin/python3 "$here/../tests/support/pyftpd_server.py" --root "$work/srv" --user ann --password pw \
        --port "$port" > "$work/pyftpd.log" 2>&1 &
    pids+=($!)
    wait_port "$port"
}

run() {
    local server=$1
    local login=(--host 127.0.0.1 --port "$port" --user ann --password pw)
    # Writing into memory the machine has not touched yet (a file's pages in
    # the cache) runs at a fraction of the usual speed on virtual machines,
    # and whichever run meets it is slow: one unprinted run first, then
    # ROUNDS rounds of engine and window, each printed; compare the best.
    "$bin/ftp_engine_bench" "${login[@]}" --get /big.bin --out "$work/engine.bin" > /dev/null
    rm -f "$work/engine.bin"
    for _ in $(seq "$rounds"); do
        sync
        "$bin/ftp_engine_bench" "${login[@]}" --get /big.bin --out "$work/engine.bin" | sed "s/^/$server engine /"
        rm -f "$work/engine.bin"
        sync
        "$bin/transfer_bench" "${login[@]}" --get /big.bin | sed "s/^/$server window /"
        # Each upload starts with the previous one's data on disk, so that
        # no upload pays for another's write-back.
        sync
        "$bin/ftp_engine_bench" "${login[@]}" --put "$work/up.bin" --as /up-engine.bin | sed "s/^/$server engine /"
        rm -f "$work/srv/up-engine.bin"
        sync
        "$bin/transfer_bench" "${login[@]}" --put "$work/up.bin" | sed "s/^/$server window /"
        rm -f "$work/srv/up.bin"
    done
    sync
    "$bin/transfer_bench" "${login[@]}" --queue /many | sed "s/^/$server window /"
    if command -v lftp > /dev/null; then
        rm -rf "$work/mirror"/*
        local t0 t1
        t0=$(date +%s.%N)
        lftp -u ann,pw -e "set ftp:ssl-allow no; set ftp:passive-mode off; set net:connection-limit 1; mirror --parallel=1 /many $work/mirror/many; quit" \
            "ftp://127.0.0.1:$port" > /dev/null
        t1=$(date +%s.%N)
        echo "$server lftp mirror $(ls "$work/mirror/many" | wc -l) files $(echo "$t1 - $t0" | bc) s"
    fi
}

start_dockhand && run dockhand
start_pyftpd && run pyftpdlib
"$bin/transfer_bench" --taskrows 20000

# Helpers of the benchmark scripts that run peer servers; sourced, not run.
# The script sets `work` (a temporary folder) and adds every server's pid to
# `pids`; each server runs in a process group of its own (set -m), so that
# the cleanup ends its session processes too.

cleanup() {
    for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits until something listens on the port (a start-up guard, not a measurement).
wait_port() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Writes $work/vsftpd.conf: anonymous, read-only, on 127.0.0.1:$1, serving
# $work/srv without chroot or sandbox; further settings come on stdin.
write_vsftpd_conf() {
    { cat <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$1
background=NO
run_as_launching_user=YES
ftp_username=nobody
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/srv
local_enable=NO
write_enable=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
connect_from_port_20=NO
CONF
      cat; } > "$work/vsftpd.conf"
}

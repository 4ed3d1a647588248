"""Session-heavy cases of server_bench, with Python's ftplib as the client.

usage: server_bench_sessions.py CASE URL [PID] [N]
  CASE small:   N (default 300) downloads of 4 KiB over one session
                (small/0..N-1.bin); prints files per second.
  CASE many:    1,000 sessions (login, 1 MiB get of mid.bin, quit), at most
                100 at a time; prints failures and seconds.
  CASE idle:    1,000 idle logged-in sessions; prints the server's
                resident memory (PID needed).
  CASE flood:   one client sends commands and never reads its replies;
                prints the server's resident memory (PID needed).
  CASE hold:    N idle logged-in sessions (PID and N needed); prints the
                server's resident memory in KiB before and with them, then
                the milliseconds a new session takes to log in and to have
                a RETR of small/0.bin answered (226) meanwhile.
URL is ftp://[user:password@]127.0.0.1:port/
"""

import ftplib
import resource
import socket
import sys
import threading
import time
import urllib.parse


def target(url):
    u = urllib.parse.urlparse(url)
    return u.hostname, u.port, u.username or "anonymous", u.password or "bench@example.com"


def connect(url):
    host, port, user, password = target(url)
    ftp = ftplib.FTP()
    ftp.connect(host, port, timeout=120)
    ftp.login(user, password)
    return ftp


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def small(url, count=300):
    ftp = connect(url)
    ftp.voidcmd("TYPE I")
    start = time.monotonic()
    for i in range(count):
        got = bytearray()
        ftp.retrbinary("RETR small/%d.bin" % i, got.extend)
        if len(got) != 4096:
            raise SystemExit("short file %d" % i)
    seconds = time.monotonic() - start
    ftp.quit()
    print("%.0f" % (count / seconds))


def many(url):
    failures = []
    slots = threading.Semaphore(100)

    def one(i):
        with slots:
            try:
                ftp = connect(url)
                got = bytearray()
                ftp.retrbinary("RETR mid.bin", got.extend)
                if len(got) != 1 << 20:
                    failures.append(i)
                ftp.quit()
            except Exception:
                failures.append(i)

    start = time.monotonic()
    threads = [threading.Thread(target=one, args=(i,)) for i in range(1000)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("%d %.2f" % (len(failures), time.monotonic() - start))


def idle(url, pid):
    sessions = []
    for _ in range(1000):
        sessions.append(connect(url))
    kib = peak_kib(pid)
    for ftp in sessions:
        ftp.close()
    print("%.1f" % (kib / 1024))


def hold(url, pid, count):
    before = peak_kib(pid)
    sessions = []
    for _ in range(count):
        sessions.append(connect(url))
    with_them = peak_kib(pid)
    start = time.monotonic()
    ftp = connect(url)
    login = time.monotonic() - start
    ftp.voidcmd("TYPE I")
    got = bytearray()
    start = time.monotonic()
    ftp.retrbinary("RETR small/0.bin", got.extend)
    retr = time.monotonic() - start
    ftp.quit()
    for s in sessions:
        s.close()
    print("%d %d %.1f %.1f" % (before, with_them, login * 1000, retr * 1000))


def flood(url, pid):
    host, port, _, _ = target(url)
    s = socket.create_connection((host, port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(5)
    line = b"NOOP " + b"x" * 4000 + b"\r\n"
    try:
        for _ in range(100000):
            s.sendall(line * 64)
    except (socket.timeout, OSError):
        pass  # held back: the server no longer reads this client
    print("%.1f" % (peak_kib(pid) / 1024))
    s.close()


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    case, url = sys.argv[1], sys.argv[2]
    if case == "hold":
        hold(url, int(sys.argv[3]), int(sys.argv[4]))
    elif case in ("idle", "flood"):
        {"idle": idle, "flood": flood}[case](url, int(sys.argv[3]))
    elif case == "small":
        small(url, *[int(a) for a in sys.argv[3:4]])
    else:
        many(url)


if __name__ == "__main__":
    main()

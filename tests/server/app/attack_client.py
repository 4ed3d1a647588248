"""Drives a running dockhand the way a hostile or unlucky client would.

usage: attack_client.py SCENARIO PORT ROOT [HOST]
  ROOT is the server's folder, with a sibling folder "outside" beside it.
Prints "ok" and exits 0 when every check holds; otherwise the failed check
goes to standard error and the exit status is 1.
"""

import ftplib
import io
import os
import resource
import socket
import sys
import threading
import time


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def connect(port, host="127.0.0.1", user="anonymous", password="guest@example.com"):
    ftp = ftplib.FTP()
    ftp.connect(host, port, timeout=60)
    ftp.login(user, password)
    return ftp


def answer(ftp, command):
    """The server's answer to a command, whatever its code."""
    try:
        return ftp.sendcmd(command)
    except ftplib.Error as e:
        return str(e)


def download(ftp, name):
    got = bytearray()
    ftp.retrbinary("RETR " + name, got.extend)
    return bytes(got)


def wait_for(condition, what, seconds=60):
    """Waits for a state of the disk to come; fails when it never does."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("never came: " + what)
        time.sleep(0.01)


def pipelined(port, host, commands):
    """Sends the commands at once, right after connecting, so that no pause
    of this client can meet a short time-out; the answers are read from the
    returned file."""
    s = socket.create_connection((host, port), timeout=60)
    s.sendall(b"".join(c.encode() + b"\r\n" for c in commands))
    return s, s.makefile("rb")


def server_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def race(port, root, host):
    """Folders renamed under running RETR and STOR never lead outside."""
    outside = os.path.join(os.path.dirname(root.rstrip("/")), "outside")
    os.makedirs(os.path.join(root, "a"), exist_ok=True)
    with open(os.path.join(root, "a", "f.txt"), "wb") as f:
        f.write(b"inside")
    with open(os.path.join(outside, "f.txt"), "wb") as f:
        f.write(b"SECRET")
    # "b" is a link to the outside: a rename of "b" to "a" would, if the
    # path were resolved by name later, make "a/f.txt" the secret.
    os.symlink(outside, os.path.join(root, "b"))
    stop = threading.Event()

    def renamer():
        other = connect(port, host)
        while not stop.is_set():
            for a, b in (("a", "c"), ("b", "a"), ("a", "b"), ("c", "a")):
                try:
                    other.rename(a, b)
                except ftplib.Error:  # refused, or the name is busy
                    pass
        other.quit()

    def local_renamer():
        while not stop.is_set():
            for a, b in (("a", "c"), ("b", "a"), ("a", "b"), ("c", "a")):
                try:
                    os.rename(os.path.join(root, a), os.path.join(root, b))
                except OSError:
                    pass

    threads = [threading.Thread(target=renamer), threading.Thread(target=local_renamer)]
    for t in threads:
        t.start()
    ftp = connect(port, host)
    seen = set()
    try:
        for i in range(300):
            try:
                seen.add(download(ftp, "a/f.txt"))
            except ftplib.all_errors:
                pass
            try:
                ftp.storbinary("STOR a/evil%d.txt" % i, io.BytesIO(b"evil"))
            except ftplib.all_errors:
                pass
    finally:
        stop.set()
        for t in threads:
            t.join()
    ftp.quit()
    check(b"SECRET" not in seen, "read a file outside the home folder")
    check(sorted(os.listdir(outside)) == ["f.txt"], "wrote outside: %r" % os.listdir(outside))
    check(seen <= {b"inside"}, "odd contents: %r" % seen)


def flood(port, root, host, pid):
    """A client that sends commands and never reads: the server's memory
    stays bounded and others are served meanwhile."""
    before = server_rss_kib(pid)
    s = socket.create_connection((host, port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(5)
    line = b"NOOP " + b"x" * 4000 + b"\r\n"
    sent = 0
    try:
        while sent < 200 * 1024 * 1024:
            s.sendall(line * 64)
            sent += len(line) * 64
    except (socket.timeout, OSError):
        pass  # the server stopped reading: the flood is held back by TCP
    grown = server_rss_kib(pid) - before
    check(grown < 32 * 1024, "the server grew by %d KiB" % grown)
    ftp = connect(port, host)
    check(download(ftp, "inside.txt") == b"inside", "another client served")
    ftp.quit()
    s.close()


def appends(port, root, host):
    """Two APPEs to one file at once: one writes, the other is refused; no
    byte is lost."""
    first = connect(port, host)
    second = connect(port, host)
    first.voidcmd("TYPE I")
    second.voidcmd("TYPE I")
    conn = first.transfercmd("APPE log.txt")
    conn.sendall(b"A" * 100000)
    # The first writer holds the file once its data arrives.
    log = os.path.join(root, "log.txt")
    wait_for(lambda: os.path.exists(log) and os.path.getsize(log) > 0, "the first APPE's data")
    refused = False
    try:
        second.storbinary("APPE log.txt", io.BytesIO(b"B" * 100))
    except ftplib.error_temp as e:
        refused = str(e).startswith("450")
    conn.sendall(b"A" * 100000)
    conn.close()
    first.voidresp()
    second.storbinary("APPE log.txt", io.BytesIO(b"B" * 100))
    data = open(os.path.join(root, "log.txt"), "rb").read()
    check(refused, "a second writer was let in")
    check(data == b"A" * 200000 + b"B" * 100, "appended data lost or mixed: %d bytes" % len(data))
    first.quit()
    second.quit()


def cutstor(port, root, host):
    """A fresh STOR cut short leaves the old file; REST+STOR keeps what came;
    temporaries are out of every command's reach; REST past the end is refused."""
    with open(os.path.join(root, "keep.txt"), "wb") as f:
        f.write(b"old contents")
    ftp = connect(port, host)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR keep.txt")
    conn.sendall(b"new partial data" * 1000)

    def temporaries():
        return [n for n in os.listdir(root) if n.startswith(".upload-")]

    wait_for(temporaries, "the upload's temporary")
    hidden = temporaries()
    other = connect(port, host)
    check(hidden[0] not in other.nlst(), "NLST shows the temporary")
    for command in ("SIZE ", "DELE ", "MDTM "):
        try:
            other.sendcmd(command + hidden[0])
            raise AssertionError(command + "reached the temporary")
        except ftplib.error_perm:
            pass
    other.quit()
    ftp.abort()
    try:
        ftp.voidresp()
    except ftplib.all_errors:
        pass
    check(open(os.path.join(root, "keep.txt"), "rb").read() == b"old contents", "the old file was replaced")
    check(not [n for n in os.listdir(root) if n.startswith(".upload-")], "a temporary was left")
    for command in ("RETR keep.txt", "STOR keep.txt"):
        ftp.sendcmd("TYPE I")
        ftp.sendcmd("PASV")
        check(ftp.sendcmd("REST 100").startswith("350"), "REST")
        try:
            ftp.sendcmd(command)
            raise AssertionError(command + " after REST past the end")
        except ftplib.error_perm as e:
            check(str(e).startswith("554"), command + ": " + str(e))
    for name in ("a\x01b", "a\x1bb"):
        try:
            ftp.mkd(name)
            raise AssertionError("MKD with a control character")
        except ftplib.error_perm as e:
            check(str(e).startswith("553"), str(e))
    ftp.quit()


def timeouts(port, root, host):
    """With --idle-timeout 1 --login-timeout 2 --data-timeout 1. The commands
    go out at once, so that only the server's clock counts."""
    login = ["USER anonymous", "PASS guest@example.com"]
    s, f = pipelined(port, host, login)
    for code in (b"220", b"331", b"230"):
        check(f.readline().startswith(code), "login " + code.decode())
    check(f.readline().startswith(b"421 Timeout."), "an idle session lived on")
    check(f.readline() == b"", "the idle session was not closed")
    s.close()
    s, f = pipelined(port, host, [])
    check(f.readline().startswith(b"220"), "banner")
    check(f.readline().startswith(b"421"), "no answer to a login that does not come")
    s.close()
    s, f = pipelined(port, host, login + ["TYPE I", "PASV", "RETR inside.txt"])
    for code in (b"220", b"331", b"230", b"200", b"227", b"150"):
        check(f.readline().startswith(code), "transfer " + code.decode())
    check(f.readline().startswith(b"426"), "a data connection that never came was answered with success")
    s.close()


def logins(port, root, host):
    """With --user u --password p: wrong passwords are answered late and the
    connection ends after the limit."""
    ftp = ftplib.FTP()
    ftp.connect(host, port, timeout=60)
    answers = []
    for _ in range(5):
        try:
            ftp.login("u", "wrong")
        except ftplib.error_perm as e:
            answers.append(str(e)[:3])
        except ftplib.error_temp as e:
            answers.append(str(e)[:3])
            break
    check(answers == ["530", "530", "530", "530", "421"], "answers %r" % answers)


def extended(port, root, host):
    """EPSV and EPRT on the control connection's family; MLSD facts; LIST -a."""
    ftp = connect(port, host)
    family = "2" if ":" in host else "1"
    other = "1" if family == "2" else "2"
    check(answer(ftp, "EPSV " + other).startswith("522"), "EPSV of the other family")
    ftp.af = socket.AF_INET6 if family == "2" else socket.AF_INET
    ftp.set_pasv(True)
    check(download(ftp, "inside.txt") == b"inside", "EPSV download")
    ftp.set_pasv(False)
    check(download(ftp, "inside.txt") == b"inside", "EPRT download")
    check(answer(ftp, "EPRT |%s|%s|1000|" % (family, host)).startswith("501"), "EPRT to a low port")
    third = "|1|10.9.8.7|5000|" if family == "1" else "|2|2001:db8::1|5000|"
    check(answer(ftp, "EPRT " + third).startswith("501"), "EPRT to another host")
    ftp.set_pasv(True)
    feat = ftp.sendcmd("FEAT")
    for word in ("EPSV", "EPRT", "MLST", "REST STREAM", "SIZE", "MDTM", "UTF8"):
        check(word in feat, "FEAT lacks " + word)
    check(ftp.sendcmd("OPTS UTF8 ON").startswith("200"), "OPTS UTF8 ON")
    facts = {}
    for name, fact in ftp.mlsd(facts=["type", "size", "modify", "perm", "unique"]):
        facts[name] = fact
    for name in os.listdir(root):
        if name.startswith("."):
            continue
        st = os.stat(os.path.join(root, name))
        f = facts.get(name)
        check(f is not None, "MLSD lacks " + name)
        kind = "dir" if os.path.isdir(os.path.join(root, name)) else "file"
        check(f["type"] == kind, name + " type " + f["type"])
        if kind == "file":
            check(int(f["size"]) == st.st_size, name + " size")
        check(f["modify"] == time.strftime("%Y%m%d%H%M%S", time.gmtime(st.st_mtime)), name + " modify")
        check("unique" in f and "perm" in f, name + " facts")
    lines = []
    ftp.retrlines("LIST -a", lines.append)
    check(any(line.endswith(" .dot") for line in lines), "LIST -a hides .dot")
    lines = []
    ftp.retrlines("LIST", lines.append)
    check(not any(line.endswith(" .dot") for line in lines), "LIST shows .dot")
    check(".." not in ftp.nlst() and "." not in ftp.nlst(), "NLST lists dots")
    ftp.quit()


def gbk(port, root, host):
    """With --name-encoding gbk --write: names travel in GBK until OPTS UTF8
    ON; names that GBK cannot hold are refused or left out, never mangled."""
    for name, data in (("中文.txt", b"zh"), ("emoji\U0001F600.txt", b"x")):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    ftp = ftplib.FTP(encoding="gbk")
    ftp.connect(host, port, timeout=60)
    ftp.login("anonymous", "guest@example.com")
    names = ftp.nlst()
    check("中文.txt" in names, "NLST in GBK: %r" % names)
    check(not [n for n in names if n.startswith("emoji")], "a name GBK cannot hold was listed: %r" % names)
    check("中文.txt" in [n for n, _ in ftp.mlsd()], "MLSD in GBK")
    lines = []
    ftp.retrlines("LIST", lines.append)
    check(any(line.endswith(" 中文.txt") for line in lines), "LIST in GBK: %r" % lines)
    check(download(ftp, "中文.txt") == b"zh", "RETR of a GBK name")
    ftp.storbinary("STOR 上传.txt", io.BytesIO(b"up"))
    check(open(os.path.join(root, "上传.txt"), "rb").read() == b"up", "STOR of a GBK name: %r" % os.listdir(root))
    check("'/目录'" in ftp.sendcmd("MKD 目录"), "MKD answers in GBK")
    check(os.path.isdir(os.path.join(root, "目录")), "MKD of a GBK name")
    check(ftp.pwd() == "/", "PWD")
    # Bytes that are no GBK text are refused, and nothing is created.
    before = sorted(os.listdir(root))
    for raw in (b"MKD a\x81 b\r\n", b"STOR a\xfe\r\n"):
        ftp.sock.sendall(raw)
        try:
            ftp.getresp()
            raise AssertionError("accepted %r" % raw)
        except ftplib.error_perm as e:
            check(str(e).startswith("553"), str(e))
    check(sorted(os.listdir(root)) == before, "something was created: %r" % os.listdir(root))
    check(ftp.sendcmd("OPTS UTF8 ON").startswith("200"), "OPTS UTF8 ON")
    ftp.encoding = "utf-8"
    names = ftp.nlst()
    for name in ("中文.txt", "emoji\U0001F600.txt", "上传.txt"):
        check(name in names, "NLST in UTF-8 lacks %r: %r" % (name, names))
    ftp.quit()


def main():
    scenario, port, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    host = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"
    if scenario == "flood":
        flood(port, root, host, int(sys.argv[5]))
    else:
        {"race": race, "appends": appends, "cutstor": cutstor, "timeouts": timeouts, "logins": logins,
         "extended": extended, "gbk": gbk}[scenario](port, root, host)
    print("ok")


if __name__ == "__main__":
    main()

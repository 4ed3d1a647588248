"""Drives a running dockhand with Python's ftplib, as an independent client.

usage: ftplib_client.py SCENARIO PORT ROOT [MODE]
  ROOT is the server's folder (to compare what arrived on disk);
  MODE is "active" or "passive" (default).
Prints "ok" and exits 0 when every check holds; otherwise the failed check
goes to standard error and the exit status is 1.
"""

import calendar
import ftplib
import hashlib
import io
import os
import sys
import threading
import time


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def connect(port, passive, user="anonymous", password="guest@example.com"):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=60)
    ftp.login(user, password)
    ftp.set_pasv(passive)
    return ftp


def read_local(root, name):
    with open(os.path.join(root, name), "rb") as f:
        return f.read()


def download(ftp, name, rest=None):
    got = bytearray()
    ftp.retrbinary("RETR " + name, got.extend, rest=rest)
    return bytes(got)


def refused(action, code):
    try:
        action()
    except (ftplib.error_perm, ftplib.error_temp) as e:
        return str(e).startswith(code)
    return False


def session(port, root, passive):
    """Everything a client does, each file compared byte for byte."""
    ftp = connect(port, passive)
    payload = os.urandom(3 * 1024 * 1024 + 17)
    ftp.storbinary("STOR up.bin", io.BytesIO(payload))
    check(read_local(root, "up.bin") == payload, "STOR stored other bytes")
    check(download(ftp, "up.bin") == payload, "RETR returned other bytes")
    check(download(ftp, "up.bin", rest=1000003) == payload[1000003:], "REST + RETR")

    ftp.storbinary("STOR part.bin", io.BytesIO(payload[:700000]))
    ftp.storbinary("STOR part.bin", io.BytesIO(payload[500000:]), rest=500000)
    check(read_local(root, "part.bin") == payload, "REST + STOR")
    ftp.storbinary("APPE app.bin", io.BytesIO(payload[:10]))
    ftp.storbinary("APPE app.bin", io.BytesIO(payload[10:]))
    check(read_local(root, "app.bin") == payload, "APPE")
    ftp.storbinary("STOR empty.bin", io.BytesIO(b""))
    check(read_local(root, "empty.bin") == b"", "empty upload")

    check(ftp.size("up.bin") == len(payload), "SIZE")
    mtime = int(os.stat(os.path.join(root, "up.bin")).st_mtime)
    answer = ftp.sendcmd("MDTM up.bin")
    check(answer.startswith("213 "), "MDTM: " + answer)
    check(calendar.timegm(time.strptime(answer[4:18], "%Y%m%d%H%M%S")) == mtime, "MDTM time: " + answer)

    lines = []
    ftp.retrlines("LIST", lines.append)
    listed = {line.split(None, 8)[8]: line for line in lines}
    check(set(listed) >= {"up.bin", "part.bin", "app.bin", "empty.bin"}, "LIST names: %r" % lines)
    check(listed["up.bin"].split()[4] == str(len(payload)), "LIST size: " + listed["up.bin"])
    check(set(ftp.nlst()) >= {"up.bin", "part.bin"}, "NLST")

    ftp.mkd("new dir")
    check(os.path.isdir(os.path.join(root, "new dir")), "MKD")
    ftp.cwd("new dir")
    check(ftp.pwd() == "/new dir/", "PWD " + ftp.pwd())
    ftp.storbinary("STOR inner.txt", io.BytesIO(b"inner"))
    ftp.cwd("..")
    check(read_local(root, "new dir/inner.txt") == b"inner", "upload into a new folder")
    ftp.rename("up.bin", "renamed.bin")
    check(os.path.exists(os.path.join(root, "renamed.bin")) and not os.path.exists(os.path.join(root, "up.bin")),
          "RNFR/RNTO")
    ftp.delete("renamed.bin")
    check(not os.path.exists(os.path.join(root, "renamed.bin")), "DELE")
    ftp.delete("new dir/inner.txt")
    ftp.rmd("new dir")
    check(not os.path.exists(os.path.join(root, "new dir")), "RMD")

    name = "中文 名字.txt"  # names travel as the bytes they have on disk (UTF-8)
    ftp.storbinary("STOR " + name, io.BytesIO(b"utf8"))
    check(os.path.exists(os.path.join(root, name)), "UTF-8 name on disk")
    check(name in ftp.nlst(), "UTF-8 name listed")
    check(download(ftp, name) == b"utf8", "UTF-8 name downloaded")
    ftp.quit()


def escape(port, root, passive):
    """Every way out of the home folder fails; ROOT holds 'inside.txt' and a
    link 'out' to a folder outside with 'secret.txt'. Writes that land inside
    may succeed; the caller checks that nothing outside changed."""
    ftp = connect(port, passive)
    paths = ["../secret.txt", "/../../secret.txt", "../outside/secret.txt", "out/secret.txt",
             "/out/secret.txt", "..\\outside\\secret.txt", "out/../out/secret.txt"]
    for path in paths:
        try:
            data = download(ftp, path)
            raise AssertionError("RETR %s gave %r" % (path, data))
        except ftplib.error_perm:
            pass
        check(refused(lambda: ftp.size(path), "550"), "SIZE " + path)
        check(refused(lambda: ftp.sendcmd("MDTM " + path), "550"), "MDTM " + path)
    check(refused(lambda: ftp.cwd("out"), "501"), "CWD through a link")
    check(refused(lambda: ftp.cwd("../x"), "501"), "CWD ../x")
    check(refused(lambda: ftp.retrlines("LIST out"), "451"), "LIST through a link")
    check(refused(lambda: ftp.retrlines("LIST out/"), "451"), "LIST through a link")
    for up in ["..", "/..", "/"]:
        ftp.cwd(up)
        check(ftp.pwd() == "/", "CWD %s left the root: %s" % (up, ftp.pwd()))
        check(set(ftp.nlst("../../..")) == {"inside.txt"}, "NLST above the root")
    for path in paths:
        for action in [lambda: ftp.storbinary("STOR " + path, io.BytesIO(b"x")),
                       lambda: ftp.storbinary("APPE " + path, io.BytesIO(b"x")),
                       lambda: ftp.delete(path),
                       lambda: ftp.rename("inside.txt", path),
                       lambda: ftp.rename(path, "moved.txt"),
                       lambda: ftp.mkd(path + ".d"),
                       lambda: ftp.rmd("out/sub")]:
            try:
                action()
            except (ftplib.error_perm, ftplib.error_temp):
                pass
    ftp.quit()


def readonly(port, root, passive):
    """Without --write every change is refused and nothing changes."""
    ftp = connect(port, passive)
    check(refused(lambda: ftp.storbinary("STOR new.txt", io.BytesIO(b"x")), "501 Permission Denied"), "STOR")
    check(refused(lambda: ftp.storbinary("APPE inside.txt", io.BytesIO(b"x")), "500 Cannot APPE."), "APPE")
    check(refused(lambda: ftp.delete("inside.txt"), "500 Cannot DELE."), "DELE")
    check(refused(lambda: ftp.rename("inside.txt", "x.txt"), "500 Cannot RNFR."), "RNFR")
    check(refused(lambda: ftp.mkd("d"), "550 '/d': can't create directory."), "MKD")
    check(refused(lambda: ftp.rmd("sub"), "550 '/sub': can't remove directory."), "RMD")
    check(download(ftp, "inside.txt") == b"inside", "RETR")
    ftp.quit()
    check(sorted(os.listdir(root)) == ["inside.txt", "sub"], "the folder changed: %r" % os.listdir(root))


def many(port, root, passive, sessions=200):
    """Simultaneous sessions, each downloading (half of them actively)."""
    expected = hashlib.sha256(read_local(root, "many.bin")).hexdigest()
    everyone_connected = threading.Barrier(sessions, timeout=120)
    failures = []

    def one(index):
        try:
            ftp = connect(port, index % 2 == 0)
            everyone_connected.wait()
            digest = hashlib.sha256()
            ftp.retrbinary("RETR many.bin", digest.update, blocksize=65536)
            if digest.hexdigest() != expected:
                failures.append("session %d got other bytes" % index)
            ftp.quit()
        except Exception as e:  # every failure is reported below
            failures.append("session %d: %r" % (index, e))

    threads = [threading.Thread(target=one, args=(i,)) for i in range(sessions)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check(not failures, "; ".join(failures[:5]))


def main():
    scenario, port, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    passive = len(sys.argv) < 5 or sys.argv[4] != "active"
    {"session": session, "escape": escape, "readonly": readonly, "many": many}[scenario](port, root, passive)
    print("ok")


if __name__ == "__main__":
    main()

"""Runs FTP commands against a server with ftplib and prints one line per step.

usage: ftp_script.py PORT STEP...

Each step prints "<step> -> <reply>" when the server agrees and
"<step> !! <reply>" when it answers with an error. Steps:
  login:USER:PASS   USER and PASS
  list              NLST of the working folder; prints the names joined by "|"
  retr:NAME         download; prints the file's text
  stor:NAME:TEXT    upload of TEXT
  appe:NAME:TEXT    append TEXT
  dele:NAME         delete a file
  ren:FROM:TO       RNFR and RNTO
  mkd:NAME, rmd:NAME, cwd:NAME, pwd
  cmd:LINE          any command line
  raw:LINE          a command line sent as it is, whatever it holds
  quit
"""
import ftplib
import io
import sys


def run(ftp, step):
    kind, _, rest = step.partition(":")
    if kind == "login":
        user, _, password = rest.partition(":")
        return ftp.login(user, password)
    if kind == "list":
        return "|".join(sorted(n for n in ftp.nlst() if n not in (".", "..")))
    if kind == "retr":
        chunks = []
        ftp.retrbinary("RETR " + rest, chunks.append)
        return b"".join(chunks).decode("utf-8")
    if kind in ("stor", "appe"):
        name, _, text = rest.partition(":")
        return ftp.storbinary(kind.upper() + " " + name, io.BytesIO(text.encode("utf-8")))
    if kind == "dele":
        return ftp.delete(rest)
    if kind == "ren":
        source, _, target = rest.partition(":")
        return ftp.rename(source, target)
    if kind == "mkd":
        return ftp.sendcmd("MKD " + rest)
    if kind == "rmd":
        return ftp.sendcmd("RMD " + rest)
    if kind == "cwd":
        return ftp.cwd(rest)
    if kind == "raw":
        ftp.sock.sendall(rest.encode("utf-8") + b"\r\n")
        return ftp.getresp()
    if kind == "cmd":
        return ftp.sendcmd(rest)
    if kind == "pwd":
        return ftp.sendcmd("PWD")
    if kind == "quit":
        return ftp.quit()
    raise SystemExit("unknown step " + step)


def describe(error):
    """The server's reply of an error, or the kind of a connection failure."""
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def main():
    port = int(sys.argv[1])
    ftp = ftplib.FTP()
    ftp.encoding = "utf-8"
    try:
        print("connect -> " + ftp.connect("127.0.0.1", port, timeout=60), flush=True)
    except ftplib.all_errors as error:
        print("connect !! " + describe(error), flush=True)
        print("done", flush=True)
        return
    for step in sys.argv[2:]:
        try:
            print(step + " -> " + run(ftp, step), flush=True)
        except ftplib.all_errors as error:
            print(step + " !! " + describe(error), flush=True)
    print("done", flush=True)


main()

#!/usr/bin/python3
"""A pyftpdlib server for tests, on 127.0.0.1 with a port the system picks.

Prints "listening on 127.0.0.1:<port>" once it accepts connections, then
serves until it is terminated. Run it with /usr/bin/python3 (Debian's
python3-pyftpdlib belongs to that interpreter).
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, FTPHandler
from pyftpdlib.servers import FTPServer


class ForgetfulActiveDTP(ActiveDTP):
    # pyftpdlib 1.5.7 later unregisters the descriptor number of a finished
    # active connection from its loop, which can deafen another session that
    # got the same number. Forget the descriptor once it is handed over.
    def handle_connect(self):
        super().handle_connect()
        self._fileno = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elradfmwMT")

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.active_dtp = ForgetfulActiveDTP
    handler.permit_foreign_addresses = False
    handler.banner = "pyftpdlib test server ready."

    server = FTPServer(("127.0.0.1", args.port), handler)
    host, port = server.socket.getsockname()[:2]
    print(f"listening on {host}:{port}", flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""A pyftpdlib server for tests, on 127.0.0.1 with a port the system picks.

With --tls-cert it speaks explicit FTPS (AUTH TLS); --tls-required refuses
a login and data without TLS, and --tls-reuse-required refuses a TLS data
connection that does not resume the control connection's session.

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


def tls_handler(args):
    from OpenSSL._util import lib as openssl
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class ReuseCheckingDTP(TLS_DTPHandler):
        def handle_ssl_established(self):
            if args.tls_reuse_required and not openssl.SSL_session_reused(self.socket._ssl):
                self.cmd_channel.respond("522 SSL connection failed: session reuse required")
                self.close()

    class Handler(TLS_FTPHandler):
        certfile = args.tls_cert
        keyfile = args.tls_key
        tls_control_required = args.tls_required
        tls_data_required = args.tls_required
        dtp_handler = ReuseCheckingDTP

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--tls-required", action="store_true")
    parser.add_argument("--tls-reuse-required", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elradfmwMT")

    handler = tls_handler(args) if args.tls_cert else FTPHandler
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

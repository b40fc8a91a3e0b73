#!/usr/bin/python3
# An FTP server for the remote tests whose answers we choose: a feature list that offers machine
# listings and no LIST, listings in the DOS form, listings with names that try to leave the
# download folder, a "fallback to [C]" refusal of the first listing after PROT P, and a
# journal of every command line it received (for the FTP proxy login styles and for checking
# that a name with a line break never became a command); "OPTS UTF8 ON" answered, or refused as
# pyftpdlib itself does. Serves a folder of the test's own on
# 127.0.0.1 only.

import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

FEAT_WITH_MLSD = [
    "211-Features supported:",
    " EPSV",
    " MDTM",
    " MLSD",
    " MLST type*;size*;modify*;unix.mode*;unix.uid;unix.gid;",
    " PASV",
    " REST STREAM",
    " SIZE",
    " UTF8",
    "211 End",
]

DOS_LISTING = [
    "01-15-24  10:30AM       <DIR>          folder one",
    "01-15-24  02:05PM                 1234 readme.txt",
    "12-31-23  11:59PM             10485760 big file.bin",
]

# The top listing has a folder to walk into; every other folder holds the same hostile names
# and a link back up, so a walk that follows links or joins names blindly goes astray.
# A CR inside a name, and a name far longer than a file name may be, come before plain files,
# so that a download that stops or cuts a name at them shows.
HOSTILE_TOP = [
    "drwxr-xr-x    2 owner    group        4096 Jan 01  2024 sub",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 ../../.bashrc",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 a/b",
    "lrwxrwxrwx    1 owner    group           2 Jan 01  2024 up -> ..",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 cr\rname.txt",
    "-rw-r--r--    1 owner    group           5 Jan 01  2024 good.txt",
]
HOSTILE_SUB = [
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 ../../../.profile",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 ..",
    "lrwxrwxrwx    1 owner    group           2 Jan 01  2024 loop -> ..",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 cr\rname.txt",
    "-rw-r--r--    1 owner    group           8 Jan 01  2024 " + "y" * 4004,
    "-rw-r--r--    1 owner    group           5 Jan 01  2024 inner.txt",
    "-rw-r--r--    1 owner    group           5 Jan 01  2024 after.txt",
]


class EarlyHandshakeDTP(TLS_DTPHandler):
    # Clients may start the data channel's TLS handshake before the command that uses it; the
    # stock handler takes that early data for a closed connection and drops it.
    def readable(self):
        if getattr(self, "_ssl_accepting", False):
            return True
        return super().readable()


def make_handler(opts):
    base = TLS_FTPHandler if opts.cert else FTPHandler

    class Handler(base):
        # A refused login answers at once; the tests try wrong passwords on purpose.
        auth_failed_timeout = 0.05
        fallback_sent = False

        def journal(self, line):
            with open(opts.journal, "a", encoding="utf-8", errors="replace") as out:
                out.write(line + "\n")

        def pre_process_command(self, line, cmd, arg):
            self.journal(line)
            if opts.any_login and cmd in ("SITE", "OPEN") and arg:
                word = arg.split(" ")[0].upper()
                if cmd == "OPEN" or word not in ("CHMOD", "HELP"):
                    self.respond("220 Connected to %s." % arg)
                    return
            return super().pre_process_command(line, cmd, arg)

        def ftp_OPTS(self, line):
            # pyftpdlib offers UTF8 in FEAT and refuses "OPTS UTF8 ON" (501), as some servers
            # do; unless asked to, we answer it as most servers do.
            if line.strip().upper() in ("UTF8 ON", "UTF8") and not opts.refuse_opts_utf8:
                self.respond("200 Always in UTF8 mode.")
                return
            return super().ftp_OPTS(line)

        def ftp_FEAT(self, line):
            if not opts.feat_mlsd:
                return super().ftp_FEAT(line)
            self.push("\r\n".join(FEAT_WITH_MLSD[:-1]) + "\r\n")
            self.respond(FEAT_WITH_MLSD[-1])

        def refuse_protected_listing(self):
            if not opts.fallback or Handler.fallback_sent:
                return False
            if not getattr(self, "_prot", False):
                return False
            Handler.fallback_sent = True
            self.respond("522 Fallback to [C]: data channel protection is not available.")
            return True

        def push_lines(self, lines, cmd):
            data = ("\r\n".join(lines) + "\r\n").encode("utf-8")
            self.push_dtp_data(data, isproducer=False, cmd=cmd)

        def canned_listing(self, path):
            if opts.listing == "dos":
                return DOS_LISTING
            if opts.listing == "hostile":
                root = self.fs.ftp2fs("/")
                return HOSTILE_TOP if os.path.normpath(path) == os.path.normpath(root) \
                    else HOSTILE_SUB
            return None

        def ftp_LIST(self, path):
            if self.refuse_protected_listing():
                return
            lines = self.canned_listing(path)
            if lines is None:
                return super().ftp_LIST(path)
            self.push_lines(lines, "LIST")
            return path

        def ftp_NLST(self, path):
            if self.refuse_protected_listing():
                return
            return super().ftp_NLST(path)

        def ftp_MLSD(self, path):
            if self.refuse_protected_listing():
                return
            return super().ftp_MLSD(path)

        # A hostile listing names files that do not exist: serve them anyway, so that a client
        # that asks for them has bytes it could write in the wrong place.
        def invented(self, file):
            if opts.listing != "hostile" or os.path.isfile(file):
                return None
            return ("served:" + self.fs.fs2ftp(file) + "\n").encode("utf-8")

        def ftp_SIZE(self, path):
            data = self.invented(path)
            if data is None:
                return super().ftp_SIZE(path)
            self.respond("213 %d" % len(data))

        def ftp_RETR(self, file):
            data = self.invented(file)
            if data is None:
                return super().ftp_RETR(file)
            self.push_dtp_data(data, isproducer=False, file=None, cmd="RETR")
            return file

    if opts.cert:
        Handler.certfile = opts.cert
        Handler.keyfile = opts.key
        Handler.tls_control_required = False
        Handler.tls_data_required = False
        Handler.dtp_handler = EarlyHandshakeDTP
    return Handler


class AnyLoginAuthorizer(DummyAuthorizer):
    # The FTP proxy styles log in with composite user names ("user@site"); any goes.
    def __init__(self, root):
        super().__init__()
        self.root = root

    def validate_authentication(self, username, password, handler):
        return

    def get_home_dir(self, username):
        return self.root

    def has_perm(self, username, perm, path=None):
        return True

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "Login successful."

    def get_msg_quit(self, username):
        return "Goodbye."


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--passive", default="")
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    parser.add_argument("--listing", choices=["disk", "dos", "hostile"], default="disk")
    parser.add_argument("--feat-mlsd", action="store_true")
    parser.add_argument("--fallback", action="store_true")
    parser.add_argument("--any-login", action="store_true")
    parser.add_argument("--refuse-opts-utf8", action="store_true")
    opts = parser.parse_args()

    if opts.listing == "hostile":
        os.makedirs(os.path.join(opts.root, "sub"), exist_ok=True)
    if opts.any_login:
        authorizer = AnyLoginAuthorizer(opts.root)
    else:
        authorizer = DummyAuthorizer()
        authorizer.add_user(opts.user, opts.password, opts.root, perm="elradfmwMT")
    handler = make_handler(opts)
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    if opts.passive:
        low, high = opts.passive.split("-")
        handler.passive_ports = range(int(low), int(high) + 1)
    open(opts.journal, "a").close()
    server = FTPServer(("127.0.0.1", opts.port), handler)
    sys.stdout.write("listening on %d\n" % opts.port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()

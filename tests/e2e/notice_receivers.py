"""What the notifier's end-to-end tests need of Python (Debian's python3):

  http PORT_FILE OUT_DIR   an HTTP server on a free loopback port (written to
                           PORT_FILE); each request it takes becomes N.request
                           (method, path, the headers Title, Priority and
                           Content-Type), N.headers (every header's name, one
                           a line) and N.body in OUT_DIR
  silent PORT_FILE         a server on a free loopback port that takes every
                           connection and never answers
  syslog SOCKET OUT_FILE   a syslog receiver on a unix datagram socket: each
                           record it takes, a line of OUT_FILE
  mail MESSAGE_FILE        a mail as its reader sees it: To, the Subject
                           decoded, Content-Type, the envelope's recipients,
                           any Bcc, then the body's text
  dunst-shown HISTORY      dunstctl's history (a file of it) as the
                           notifications showed: one line each, markup taken
                           out as the daemon renders it
"""

import email
import email.header
import html
import http.server
import json
import os
import re
import socket
import sys
import threading


def write_whole(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.rename(path + ".part", path)


def serve_http(port_file, out_dir):
    lock = threading.Lock()
    taken = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                taken[0] += 1
                n = taken[0]
            head = "%s %s\n" % (self.command, self.path)
            for name in ("Title", "Priority", "Content-Type"):
                head += "%s: %s\n" % (name, self.headers.get(name, ""))
            names = "".join(name + "\n" for name in self.headers.keys())
            write_whole(os.path.join(out_dir, "%d.headers" % n), names.encode())
            write_whole(os.path.join(out_dir, "%d.body" % n), body)
            write_whole(os.path.join(out_dir, "%d.request" % n), head.encode())
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    write_whole(port_file, str(server.server_address[1]).encode())
    server.serve_forever()


def serve_silent(port_file):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    write_whole(port_file, str(listener.getsockname()[1]).encode())
    held = []
    while True:
        held.append(listener.accept()[0])


def serve_syslog(path, out_file):
    receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    receiver.bind(path)
    with open(out_file, "ab", buffering=0) as out:
        while True:
            out.write(receiver.recv(65536).rstrip(b"\n") + b"\n")


def show_mail(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f)
    subject = str(email.header.make_header(email.header.decode_header(message["Subject"])))
    out = "To: %s\nSubject: %s\nContent-Type: %s\nX-RcptTo: %s\nBcc: %s\n\n" % (
        message["To"], subject, message["Content-Type"], message["X-RcptTo"],
        message.get("Bcc", "none"))
    charset = message.get_content_charset() or "ascii"
    body = message.get_payload(decode=True).decode(charset)
    sys.stdout.buffer.write(out.encode() + body.encode())


def dunst_shown(path):
    with open(path, "rb") as f:
        history = json.load(f)
    for entry in history["data"][0]:
        shown = html.unescape(re.sub(r"<[^>]*>", "", entry["message"]["data"]))
        sys.stdout.buffer.write(shown.encode() + b"\n")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "http":
        serve_http(sys.argv[2], sys.argv[3])
    elif command == "silent":
        serve_silent(sys.argv[2])
    elif command == "syslog":
        serve_syslog(sys.argv[2], sys.argv[3])
    elif command == "mail":
        show_mail(sys.argv[2])
    elif command == "dunst-shown":
        dunst_shown(sys.argv[2])

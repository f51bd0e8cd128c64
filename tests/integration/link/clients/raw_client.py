"""A client that speaks bytes rather than WebSocket, for what a phone
should never do. Prints one line per thing that happens:
  response N      the server answered with HTTP status N
  closed          the server closed the connection (after any response)
  tls-error TEXT  the TLS handshake failed
With --unread-answer, instead of the lines above:
  answered        the first bytes of the answer arrived (and were left unread)
  reset           the server reset the connection
  not reset       the server held the connection until the client gave up
With --ping-flood, after "response 101":
  cut             the server ended the connection while the pings went on
  not cut         the server took every ping until the client gave up
  stalled         the server stopped taking pings but kept the connection
"""

import argparse
import base64
import os
import select
import socket
import ssl
import struct
import sys
import time


def say(*words):
    print(*words, flush=True)


def upgrade_head(path, name, host):
    key = base64.b64encode(os.urandom(16)).decode()
    return (f"GET {path}?name={name} HTTP/1.1\r\n"
            f"Host: {host}\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n").encode()


def masked_frame(opcode, payload):
    mask = os.urandom(4)
    masked = bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))
    return struct.pack("!BB", 0x80 | opcode, 0x80 | len(payload)) + mask + masked


def masked_text_frame(text):
    return masked_frame(0x1, text.encode())


def wait_for_reset(connection, timeout):
    """Watches the connection without reading from it, so that the answer
    stays in the window the client never opens."""
    watcher = select.poll()
    watcher.register(connection, select.POLLIN)
    answered = False
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for _, events in watcher.poll(100):
            if events & (select.POLLERR | select.POLLHUP):
                say("reset")
                return
            if events & select.POLLIN and not answered:
                answered = True
                say("answered")
                watcher.modify(connection, 0)
    say("not reset")


def flood_pings(connection, timeout):
    """Sends pings as fast as the server takes them and reads none of the
    pongs."""
    received = b""
    while b"\r\n\r\n" not in received:
        chunk = connection.recv(4096)
        if not chunk:
            say("closed")
            return
        received += chunk
    say("response", received.split(b" ")[1].decode())
    pings = b"".join(masked_frame(0x9, b"p" * 125) for _ in range(512))
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            connection.sendall(pings)
    except socket.timeout:
        say("stalled")
        return
    except (ConnectionError, ssl.SSLError, OSError):
        say("cut")
        return
    say("not cut")


def read_response(connection):
    """Reads until the server closes; reports the status line if any."""
    received = b""
    while True:
        try:
            chunk = connection.recv(65536)
        except (ConnectionResetError, ssl.SSLError):
            chunk = b""
        if not chunk:
            break
        received += chunk
        if b"\r\n" in received and not received.startswith(b"HTTP/1.1 101"):
            break
    if received.startswith(b"HTTP/"):
        say("response", received.split(b" ")[1].decode())
    # Whatever came, wait for the close itself.
    while True:
        try:
            if not connection.recv(65536):
                break
        except (ConnectionResetError, ssl.SSLError, OSError):
            break
    say("closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--plain", action="store_true", help="no TLS at all")
    parser.add_argument("--source", default="127.0.0.1", help="the loopback address to connect from")
    parser.add_argument("--host-header", default="127.0.0.1", help="the Host field of the request")
    parser.add_argument("--unread-answer", action="store_true",
                        help="take the answer through the smallest window and never read it")
    parser.add_argument("--ping-flood", action="store_true", help="once upgraded, flood pings and read nothing")
    parser.add_argument("--tls-max", choices=["1.1"], help="offer nothing newer than this")
    parser.add_argument("--path", default="/session")
    parser.add_argument("--name", default="Raw")
    parser.add_argument("--partial", action="store_true", help="never finish the request head")
    parser.add_argument("--endless-head", type=int, default=0, help="send this many header bytes without an end")
    parser.add_argument("--early-events", type=int, default=0,
                        help="move events sent right behind the request, before any answer")
    parser.add_argument("--leave-after", type=float, help="close this many seconds after the request")
    parser.add_argument("--timeout", type=float, default=20)
    args = parser.parse_args()

    connection = socket.socket()
    connection.settimeout(args.timeout)
    if args.unread_answer or args.ping_flood:
        # Set before connecting, so that the window and the segments stay
        # small and the kernels' buffers fill after a few KiB.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
    if args.unread_answer:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 88)
        # A reset that arrives while the window is shut may not be taken;
        # a keepalive probe to a connection the server has dropped always
        # draws one that is.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_KEEPIDLE, 1)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_KEEPINTVL, 1)
    connection.bind((args.source, 0))
    connection.connect(("127.0.0.1", args.port))
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        if args.tls_max == "1.1":
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
        try:
            connection = context.wrap_socket(connection)
        except (ssl.SSLError, ConnectionResetError) as failure:
            say("tls-error", getattr(failure, "reason", type(failure).__name__))
            return

    if args.endless_head:
        connection.sendall(b"GET /session HTTP/1.1\r\nX-Padding: " + b"a" * args.endless_head)
    else:
        head = upgrade_head(args.path, args.name, args.host_header)
        if args.partial:
            head = head[:-2]
        frames = b"".join(masked_text_frame('{"type":"move","dx":1,"dy":1}') for _ in range(args.early_events))
        connection.sendall(head + frames)
        if args.partial:
            # The link has taken the connection by now: the TLS handshake
            # that came before needed it.
            say("sent")
    if args.unread_answer:
        wait_for_reset(connection, args.timeout)
        return
    if args.ping_flood:
        flood_pings(connection, args.timeout)
        return
    if args.leave_after is not None:
        time.sleep(args.leave_after)
        connection.close()
        say("left")
        return
    read_response(connection)


if __name__ == "__main__":
    sys.exit(main())

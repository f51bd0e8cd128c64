"""A phone as the link sees it, built on python3-websockets.

Prints one line per thing that happens, for the test to read:
  status N        the server refused the upgrade with HTTP status N
  open            the upgrade succeeded
  reply TEXT      a message from the server
  closed CODE     the connection closed, with the close code received (and
                  the reason, with --print-reason)
  tls-error TEXT  the TLS handshake failed
  failed KIND     the connection or the upgrade failed otherwise
"""

import argparse
import asyncio
import json
import ssl
import sys
import urllib.parse

import websockets


def say(*words):
    print(*words, flush=True)


def padded_message(size):
    """A valid ping event of exactly `size` bytes."""
    empty = json.dumps({"type": "ping", "char": ""}, separators=(",", ":"))
    return empty.replace('""', '"' + "x" * (size - len(empty)) + '"')


def refused_status(failure):
    """The HTTP status with which the server refused the upgrade, or None when
    it did not answer with one. websockets 14 and later (Debian 13) hand over
    the whole response; earlier ones (Debian 12) its status code alone."""
    response = getattr(failure, "response", None)
    return getattr(response, "status_code", getattr(failure, "status_code", None))


async def run(args):
    scheme = "ws" if args.plain else "wss"
    parameters = [(key, value) for key, value in
                  (("name", args.name), ("pair", args.pair), ("credential", args.credential)) if value is not None]
    query = "?" + urllib.parse.urlencode(parameters, quote_via=urllib.parse.quote) if parameters else ""
    uri = f"{scheme}://127.0.0.1:{args.port}/session{query}"
    context = None
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    try:
        socket = await websockets.connect(uri, ssl=context, max_size=None, ping_interval=None,
                                          open_timeout=args.timeout, local_addr=(args.source, 0))
    except websockets.exceptions.InvalidHandshake as failure:
        status = refused_status(failure)
        if status is None:
            say("failed", type(failure).__name__)
        else:
            say("status", status)
        return
    except ssl.SSLError as failure:
        say("tls-error", failure.reason)
        return
    except (ConnectionError, EOFError, asyncio.TimeoutError) as failure:
        say("failed", type(failure).__name__)
        return
    say("open")
    try:
        for kind, value in args.messages:
            if kind == "text":
                await socket.send(value)
            elif kind == "binary":
                await socket.send(value.encode())
            elif kind == "size":
                await socket.send(padded_message(int(value)))
            else:
                for step in range(int(value)):
                    await socket.send(json.dumps({"type": "move", "dx": step, "dy": 0}))
                    # send() need not wait for anything, and then the reading
                    # side would never get its turn to see the server close.
                    await asyncio.sleep(0)
        for _ in range(args.replies):
            say("reply", await asyncio.wait_for(socket.recv(), args.timeout))
        if args.wait_close:
            await asyncio.wait_for(socket.wait_closed(), args.timeout)
        elif args.hold:
            await asyncio.sleep(args.hold)
        elif args.collect:
            try:
                async with asyncio.timeout(args.collect):
                    async for message in socket:
                        say("reply", message)
            except TimeoutError:
                pass
        await socket.close()
    except websockets.exceptions.ConnectionClosed:
        pass
    say("closed", socket.close_code, *([socket.close_reason] if args.print_reason else []))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--name")
    parser.add_argument("--pair", help="the pairing secret to present")
    parser.add_argument("--credential", help="the credential to present")
    parser.add_argument("--plain", action="store_true", help="ws:// instead of wss://")
    parser.add_argument("--source", default="127.0.0.1", help="the loopback address to connect from")
    # Messages go out in the order they are given.
    parser.add_argument("--send", dest="messages", action="append", default=[], type=lambda v: ("text", v),
                        help="a text message")
    parser.add_argument("--send-binary", dest="messages", action="append", type=lambda v: ("binary", v),
                        help="a binary message")
    parser.add_argument("--send-size", dest="messages", action="append", type=lambda v: ("size", v),
                        help="a valid event padded to this many bytes")
    parser.add_argument("--moves", dest="messages", action="append", type=lambda v: ("moves", v),
                        help="this many moves, dx counting up from 0")
    parser.add_argument("--replies", type=int, default=0, help="messages to wait for")
    parser.add_argument("--wait-close", action="store_true", help="wait for the server to close")
    parser.add_argument("--hold", type=float, default=0, help="seconds to stay connected")
    parser.add_argument("--collect", type=float, default=0,
                        help="seconds to stay connected, printing every message that arrives")
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--print-reason", action="store_true", help="the close reason after the close code")
    asyncio.run(run(parser.parse_args()))


if __name__ == "__main__":
    sys.exit(main())

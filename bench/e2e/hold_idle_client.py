"""A phone that joins and then sends nothing for SECONDS, answering only the
desktop's pings, so that the desktop's cost of a quiet connection can be
measured. Prints "joined" once approved."""

import argparse
import asyncio
import ssl

import websockets


async def run(port, seconds):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    uri = f"wss://127.0.0.1:{port}/session?name=quiet"
    async with websockets.connect(uri, ssl=context, open_timeout=60, ping_interval=None):
        print("joined", flush=True)
        await asyncio.sleep(seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    args = parser.parse_args()
    asyncio.run(run(args.port, args.seconds))


main()

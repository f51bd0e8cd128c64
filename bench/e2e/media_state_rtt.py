"""Round trips of "requestMediaState" through the real link, one at a time.

Connects like a phone (python3-websockets, certificate not checked: the
benchmark runs against its own desktop on loopback), waits for the user's
approval, then sends COUNT requests one after another and prints the p50 and
p99 round trip in milliseconds.
"""

import argparse
import asyncio
import json
import ssl
import statistics
import time

import websockets


async def run(port, count):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    uri = f"wss://127.0.0.1:{port}/session?name=benchmark"
    async with websockets.connect(uri, ssl=context, open_timeout=60, ping_interval=None) as socket:
        request = json.dumps({"type": "requestMediaState"})
        times = []
        for _ in range(count):
            start = time.perf_counter()
            await socket.send(request)
            await socket.recv()
            times.append((time.perf_counter() - start) * 1000.0)
    times.sort()
    p50 = statistics.median(times)
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print(f"{p50:.3f} {p99:.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--count", type=int, default=2000)
    args = parser.parse_args()
    asyncio.run(run(args.port, args.count))


main()

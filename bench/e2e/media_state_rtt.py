"""Round trips of "requestMediaState" through the real link, one at a time.

Connects like a phone (python3-websockets, certificate not checked: the
benchmark runs against its own desktop on loopback), waits for the user's
approval, then sends COUNT requests one after another and prints the p50 and
p99 round trip in milliseconds. With --stream-rate the same phone also sends
that many "move" events per second meanwhile, as a phone does while its
user swipes.
"""

import argparse
import asyncio
import json
import ssl
import statistics
import time

import websockets


async def stream_moves(socket, rate, stop):
    interval = 1.0 / rate
    step = 1
    next_send = time.perf_counter()
    while not stop.is_set():
        await socket.send(json.dumps({"type": "move", "dx": 2 * step, "dy": 0}))
        step = -step
        next_send += interval
        await asyncio.sleep(max(0.0, next_send - time.perf_counter()))


async def run(port, count, rate):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    uri = f"wss://127.0.0.1:{port}/session?name=benchmark"
    async with websockets.connect(uri, ssl=context, open_timeout=60, ping_interval=None) as socket:
        request = json.dumps({"type": "requestMediaState"})
        stop = asyncio.Event()
        stream = asyncio.create_task(stream_moves(socket, rate, stop)) if rate > 0 else None
        times = []
        for _ in range(count):
            start = time.perf_counter()
            await socket.send(request)
            await socket.recv()
            times.append((time.perf_counter() - start) * 1000.0)
        if stream:
            stop.set()
            await stream
    times.sort()
    p50 = statistics.median(times)
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print(f"{p50:.3f} {p99:.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--stream-rate", type=float, default=0.0)
    args = parser.parse_args()
    asyncio.run(run(args.port, args.count, args.stream_rate))


main()

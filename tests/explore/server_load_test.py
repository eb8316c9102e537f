"""The explorer under load: 200 requests at once, a fifth of them malformed, in several rounds.
Every request gets its answer, the server keeps answering, and its memory stays bounded. Also
measures how soon the first picture follows a change (the median of 20 changes)."""

import argparse
import concurrent.futures
import json
import os
import socket
import statistics
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_process import TOKEN_HEADER, Explorer  # noqa: E402

CONCURRENT = 200
ROUNDS = 5
DISTORTION = 0x8005


TOKEN = {}  # the session's token header, once the server has started


def request(url, method="GET", body=None, content_type="application/json"):
    data = body.encode() if isinstance(body, str) else body
    headers = {"Content-Type": content_type, **TOKEN} if data is not None else dict(TOKEN)
    req = urllib.request.Request(url, data=data, method=method, headers=headers)
    try:
        with urllib.request.urlopen(req, timeout=60) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def raw(url, payload):
    """Bytes that are not HTTP at all; the server may answer 400 or just close."""
    host, port = url.split("//")[1].rstrip("/").split(":")
    with socket.create_connection((host, int(port)), timeout=60) as connection:
        connection.sendall(payload)
        connection.shutdown(socket.SHUT_WR)
        reply = connection.recv(64)
    refused = not reply or reply.startswith(b"HTTP/1.1 400") or reply.startswith(b"HTTP/1.1 414")
    return 400 if refused else 0, reply


# (what is sent, the statuses that are right for it)
def cases(url):
    panel = f"{url}api/panel/{DISTORTION}"
    return [
        (lambda: request(f"{url}api/state"), {200}),
        (lambda: request(f"{url}api/panel"), {200}),
        (lambda: request(panel, "POST", json.dumps({"value": 20})), {200}),
        (lambda: request(f"{url}api/preview?after=0"), {200}),
        (lambda: request(f"{url}api/camera"), {200}),
        (lambda: request(f"{url}"), {200}),
        (lambda: request(f"{url}api/scene/f_stop", "POST", json.dumps({"value": 8})), {200}),
        (lambda: request(f"{url}api/stats"), {200}),
        # malformed or refused
        (lambda: request(panel, "POST", "{not json"), {400}),
        (lambda: request(panel, "POST", json.dumps({"value": 1e9})), {422}),
        (lambda: request(panel, "POST", json.dumps({"value": "20"})), {400}),
        (lambda: request(f"{url}api/panel/99999", "POST", json.dumps({"value": 1})), {404}),
        (lambda: request(f"{url}api/camera", "POST", "1 2 3 nonsense"), {422}),
        (lambda: request(f"{url}api/camera", "POST", bytes((255 - 7 * i) % 256 for i in range(1024)),
                         "text/plain"), {422}),  # not UTF-8
        (lambda: request(f"{url}api/camera", "POST", "x" * 200_000, "text/plain"), {413}),
        (lambda: request(f"{url}api/preview?after=-1"), {400}),
        (lambda: request(f"{url}../../etc/passwd"), {400, 404}),
        (lambda: request(f"{url}api/render", "POST", ""), {404}),  # no output folder given
        (lambda: request(f"{url}api/stmap", "POST", ""), {404}),
        (lambda: raw(url, b"\x00\xff garbage \r\n\r\n"), {400}),
        (lambda: raw(url, b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n"), {400}),
        (lambda: request(f"{url}api/scene/focus_distance", "POST", json.dumps({"value": -3})), {422}),
    ]


def one_round(url, pool):
    table = cases(url)
    futures = [pool.submit(table[i % len(table)][0]) for i in range(CONCURRENT)]
    wrong = []
    for i, future in enumerate(futures):
        status, body = future.result()
        if status not in table[i % len(table)][1]:
            wrong.append((i % len(table), status, body[:120]))
    return wrong


def first_picture_latencies(url, changes=20):
    """Milliseconds from sending a change to receiving the first picture of it."""
    latencies = []
    _, body = request(f"{url}api/preview?after=0")
    for n in range(changes):
        value = -60 + 6 * n
        started = time.monotonic()
        status, body = request(f"{url}api/panel/{DISTORTION}", "POST", json.dumps({"value": value}))
        generation = json.loads(body)["generation"]
        while True:
            with urllib.request.urlopen(f"{url}api/preview?after=0", timeout=30) as response:
                if int(response.headers["X-Generation"]) >= generation:
                    break
            time.sleep(0.002)
        latencies.append((time.monotonic() - started) * 1000)
        time.sleep(0.3)  # let the preview refine, as a user pauses between changes
    return latencies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--explorer", required=True)
    parser.add_argument("--threads", default="2")
    parser.add_argument("--no-memory-bound", action="store_true",
                        help="report the resident size without bounding its growth")
    arguments = parser.parse_args()
    # At its default width, the preview a 1920 × 1080 window shows.
    explorer = Explorer(arguments.explorer, "--quiet", f"--threads={arguments.threads}")
    TOKEN[TOKEN_HEADER] = explorer.token
    failures = []
    try:
        latencies = first_picture_latencies(explorer.url)
        print(f"first picture after a change: median {statistics.median(latencies):.1f} ms "
              f"(min {min(latencies):.1f}, max {max(latencies):.1f}, {len(latencies)} changes, "
              f"{arguments.threads} render threads)")
        resident = [explorer.resident_kilobytes()]
        with concurrent.futures.ThreadPoolExecutor(CONCURRENT) as pool:
            for round_number in range(ROUNDS):
                wrong = one_round(explorer.url, pool)
                resident.append(explorer.resident_kilobytes())
                if wrong:
                    failures.append(f"round {round_number}: {len(wrong)} wrong answers, e.g. {wrong[:3]}")
        print("resident memory (kB) before and after each round of "
              f"{CONCURRENT} concurrent requests: {resident}")
        status, _ = request(f"{explorer.url}api/state")
        if status != 200:
            failures.append(f"the server stopped answering after the load ({status})")
        # The first round may grow the heap to its working size; later rounds must not keep growing.
        growth = resident[-1] - resident[1]
        if growth > 16 * 1024 and not arguments.no_memory_bound:
            failures.append(f"memory grew by {growth} kB over rounds 2-{ROUNDS}")
    finally:
        status = explorer.stop()
    if status != 0:
        failures.append(f"the server ended with status {status} after Ctrl-C")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

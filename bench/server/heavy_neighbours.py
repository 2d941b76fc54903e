"""The client side of heavy_neighbours_bench.sh: two heavy streams and one normal one over the
service's Unix socket, each on a keep-alive connection of its own."""
import http.client
import json
import random
import socket
import statistics
import sys
import threading
import time

GOAL_P99_MS = 50.0


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path):
        super().__init__("localhost", timeout=60)
        self.path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(self.path)


def post(conn, language, text):
    body = json.dumps({"language": language, "text": text})
    conn.request("POST", "/correct", body, {"Content-Type": "application/json"})
    response = conn.getresponse()
    answer = response.read()
    if response.status != 200:
        raise SystemExit(f"the service answered {response.status}: {answer[:200]!r}")
    return json.loads(answer)["correctedText"]


def heavy_text(rng):
    words = []
    while sum(len(w) + 1 for w in words) + 61 <= 3000:
        words.append("".join(rng.choice("aeiouybcdfghklmnprst") for _ in range(60)))
    return " ".join(words)


def heavy_stream(path, seed, stop, answered):
    rng = random.Random(seed)
    conn = UnixConnection(path)
    while not stop.is_set():
        post(conn, "en", heavy_text(rng))
        answered.append(1)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def report(name, millis):
    print(f"{name:<18} n={len(millis):<4} p50={statistics.median(millis):7.1f} ms  "
          f"p95={percentile(millis, 0.95):7.1f} ms  p99={percentile(millis, 0.99):7.1f} ms  "
          f"max={max(millis):7.1f} ms")


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    stop = threading.Event()
    answered = []
    heavy = [threading.Thread(target=heavy_stream, args=(path, seed, stop, answered), daemon=True)
             for seed in (1, 2)]
    for thread in heavy:
        thread.start()
    time.sleep(0.5)  # both heavy streams are under way before the first measurement
    conn = UnixConnection(path)
    normal, health = [], []
    sentences = ["I beleive we can meet on Tuesday at the ofice.",
                 "Jeg har ikke tid i dag, men imorgen kan jeg godt."]
    for n in range(count):
        start = time.perf_counter()
        post(conn, "en" if n % 2 == 0 else "da", sentences[n % 2])
        normal.append((time.perf_counter() - start) * 1000)
        start = time.perf_counter()
        conn.request("GET", "/healthz")
        conn.getresponse().read()
        health.append((time.perf_counter() - start) * 1000)
    stop.set()
    for thread in heavy:
        thread.join()
    print(f"beside two streams of 3000-character texts of distinct 60-letter words "
          f"({len(answered)} heavy texts answered meanwhile):")
    report("normal request", normal)
    report("/healthz", health)
    p99 = percentile(normal, 0.99)
    verdict = "met" if p99 <= GOAL_P99_MS else "MISSED"
    print(f"goal: a normal request's p99 <= {GOAL_P99_MS:.0f} ms: {verdict} ({p99:.1f} ms)")


if __name__ == "__main__":
    main()

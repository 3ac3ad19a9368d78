#!/usr/bin/env python3
"""What `tavo serve` guarantees under hostile or stuck clients, with the times measured:

- with 64 idle connections and 64 that drip one byte a second held open, a normal request is answered
  within 100 ms;
- 4000 bytes of CRLF on one connection get at most one 400; differing Content-Length headers get 400;
- with its standard output blocked, requests are still answered and SIGTERM ends it within 2 s.

    bench/serve_limits.py [BUILD_DIR]

Exits 1 when a guarantee does not hold. Traffic goes to 127.0.0.1 only.
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
TAVO = os.path.join(BUILD, "tools", "tavo")
FORM = b"did=0123456789abcdef&package_name=com.quillet.ringroll&channel=default&os=Android"
REQUEST = (b"POST /appserver/index.php/GetGBConfig HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
           b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s" % (len(FORM), FORM))
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def start(root, stdout):
    proc = subprocess.Popen([TAVO, "serve", "--root", root, "--port", "0"], stdout=stdout, stderr=subprocess.PIPE)
    line = b""
    while not line.endswith(b")\n"):
        line += os.read(proc.stdout.fileno() if stdout == subprocess.PIPE else stdout_reader[0], 1)
    return proc, int(re.search(rb"127\.0\.0\.1:(\d+)", line).group(1))


def exchange(port, data, timeout=10.0):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(data)
    s.settimeout(timeout)
    got = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    s.close()
    return got


with tempfile.TemporaryDirectory() as tmp:
    root = os.path.join(tmp, "root")
    os.makedirs(os.path.join(root, "com.quillet.ringroll", "default"))
    with open("assets/data/gbcfg.json", "rb") as f, \
            open(os.path.join(root, "com.quillet.ringroll", "default", "gbcfg.json"), "wb") as out:
        out.write(f.read())

    # Idle and dripping connections.
    stdout_reader = os.pipe()
    proc, port = start(root, stdout_reader[1])
    drain = threading.Thread(target=lambda: [os.read(stdout_reader[0], 65536) for _ in iter(int, 1)], daemon=True)
    drain.start()
    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
    drips = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
    stop = threading.Event()

    def drip():
        i = 0
        while not stop.is_set() and i < len(REQUEST) - 1:
            for d in drips:
                d.send(REQUEST[i:i + 1])
            i += 1
            stop.wait(1.0)
    dripper = threading.Thread(target=drip)
    dripper.start()
    time.sleep(2.5)
    times = []
    for _ in range(20):
        t0 = time.monotonic()
        answer = exchange(port, REQUEST)
        times.append(time.monotonic() - t0)
        if not answer.startswith(b"HTTP/1.1 200 "):
            times[-1] = 99.0
        time.sleep(0.1)
    stop.set()
    dripper.join()
    check(max(times) < 0.1, "64 idle + 64 dripping connections open: 20 normal requests answered, "
          "slowest in %.1f ms, median %.1f ms" % (max(times) * 1000, sorted(times)[10] * 1000))
    for s in idle + drips:
        s.close()

    crlf = exchange(port, b"\r\n" * 2000 + b"GARBAGE\r\n\r\n")
    check(crlf.count(b"HTTP/1.1 400") <= 1 and crlf.count(b"HTTP/1.1 ") <= 1,
          "4000 bytes of CRLF then junk: %d answer(s), %d of them 400" % (crlf.count(b"HTTP/1.1 "), crlf.count(b"HTTP/1.1 400")))
    conflict = REQUEST.replace(b"Content-Length:", b"Content-Length: 3\r\nContent-Length:")
    answer = exchange(port, conflict)
    check(answer.startswith(b"HTTP/1.1 400 "), "differing Content-Length headers: " + answer.split(b"\r\n")[0].decode())
    proc.send_signal(signal.SIGTERM)
    proc.wait(5)

    # Standard output blocked: a pipe nobody reads.
    blocked = os.pipe()
    stdout_reader = blocked
    proc, port = start(root, blocked[1])
    answered = sum(exchange(port, REQUEST, timeout=5.0).startswith(b"HTTP/1.1 200 ") for _ in range(3000))
    check(answered == 3000, "stdout blocked: %d of 3000 requests answered" % answered)
    t0 = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = None
    took = time.monotonic() - t0
    check(code == 0 and took < 2.0, "stdout blocked: SIGTERM ended it in %.2f s (exit code %s)" % (took, code))

sys.exit(1 if failures else 0)

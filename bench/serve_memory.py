#!/usr/bin/env python3
"""The memory of `tavo serve` under clients that try to make it hold more: its peak resident size (VmHWM)
under each load against the same count of well-behaved clients, each load on a server of its own.

- well-behaved: 60 keep-alive connections, 12 requests each for a 4 MB file, every answer read;
- pipelining: 60 connections that send their 12 requests at once and read nothing for 3 s;
- pipelining over TLS: 10 such connections;
- half-open TLS: 5000 connections that send a ClientHello and never finish the handshake (3 s).

    bench/serve_memory.py [BUILD_DIR]

While each load holds, a normal request must still be answered. Prints one line per load: the server's
idle size with the file loaded, its peak under the load, the peak less the idle size, and its size 11 s
after the load ended (past the 10 s request deadline); exits 1 when a load made the server fail a request. Traffic goes to
127.0.0.1 only; every load ends by itself.
"""
import os
import re
import resource
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SERVE = os.path.join(BUILD, "tools", "tavo-serve")
PKG = "com.quillet.ringroll"
FORM = b"did=0123456789abcdef&package_name=" + PKG.encode() + b"&channel=default&os=Android"
FILE_BYTES = 4_000_000
HOLD_S = 3.0
AFTER_S = 11.0


def request(close=False):
    return (b"POST /appserver/index.php/GetGBConfig HTTP/1.1\r\nHost: x\r\n" +
            (b"Connection: close\r\n" if close else b"") +
            b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s" % (len(FORM), FORM))


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """The peak so far is forgotten (the kernel's clear_refs 5): what follows is measured alone."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def start(root, tls):
    args = [SERVE, "serve", "--root", root, "--port", "0", "--threads", "4"]
    if tls:
        args += ["--tls-cert", tls[0], "--tls-key", tls[1]]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    line = proc.stdout.readline()
    port = int(re.search(rb":(\d+) \(root", line).group(1))
    # The log is read and dropped, as a terminal or a collector would take it.
    threading.Thread(target=lambda: shutil.copyfileobj(proc.stdout, open(os.devnull, "wb")), daemon=True).start()
    return proc, port


def client_context():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


def connect(port, tls):
    s = socket.create_connection(("127.0.0.1", port))
    return client_context().wrap_socket(s) if tls else s


def probe(port, tls):
    """One normal request on a connection of its own: whether it got the whole file."""
    try:
        s = connect(port, tls)
        s.settimeout(10)
        s.sendall(request(close=True))
        got = 0
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            got += len(chunk)
        s.close()
        return got > FILE_BYTES
    except OSError:
        return False


def read_answers(s, count):
    buf = b""
    for _ in range(count):
        while b"\r\n\r\n" not in buf:
            buf += s.recv(1 << 20)
        head, buf = buf.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        while len(buf) < length:
            buf += s.recv(1 << 20)
        buf = buf[length:]


def well_behaved(port, tls, conns=60, each=12):
    def one():
        s = connect(port, tls)
        for _ in range(each):
            s.sendall(request())
            read_answers(s, 1)
        s.close()
    threads = [threading.Thread(target=one) for _ in range(conns)]
    for t in threads:
        t.start()
    ok = probe(port, tls)
    for t in threads:
        t.join()
    return ok


def pipelining(port, tls, conns, each=12):
    socks = []
    for _ in range(conns):
        s = connect(port, tls)
        s.sendall(request() * each)
        socks.append(s)
    time.sleep(HOLD_S)
    ok = probe(port, tls)
    for s in socks:
        s.close()
    return ok


def half_open(port, count=5000):
    socks = []
    for _ in range(count):
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        obj = client_context().wrap_bio(incoming, outgoing)
        try:
            obj.do_handshake()
        except ssl.SSLWantReadError:
            pass
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(outgoing.read())
        socks.append(s)
    time.sleep(HOLD_S)
    ok = probe(port, True)
    for s in socks:
        s.close()
    return ok


def make_tls(dir):
    cert, key = os.path.join(dir, "cert.pem"), os.path.join(dir, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost"],
                   check=True, capture_output=True)
    return cert, key


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    work = tempfile.mkdtemp(prefix="serve-memory-")
    try:
        os.makedirs(os.path.join(work, "root", PKG, "default"))
        with open(os.path.join(work, "root", PKG, "default", "gbcfg.json"), "w") as f:
            f.write('{"pad":"' + "x" * (FILE_BYTES - 10) + '"}')
        tls = make_tls(work)
        loads = [
            ("well-behaved, 60 connections x 12 requests", None, lambda p: well_behaved(p, False)),
            ("pipelining, reads nothing, 60 x 12", None, lambda p: pipelining(p, False, 60)),
            ("TLS well-behaved, 10 x 12", tls, lambda p: well_behaved(p, True, 10)),
            ("TLS pipelining, reads nothing, 10 x 12", tls, lambda p: pipelining(p, True, 10)),
            ("TLS half-open handshakes, 5000", tls, lambda p: half_open(p)),
        ]
        failed = False
        print(f"tavo serve peak memory ({SERVE}), a {FILE_BYTES // 1_000_000} MB file, 4 threads")
        print(f"{'load':<44} {'idle MB':>8} {'peak MB':>8} {'over idle':>10} {'11 s after':>10}  normal request")
        for name, cert, load in loads:
            proc, port = start(os.path.join(work, "root"), cert)
            try:
                probe(port, cert is not None)  # the file is loaded (and linted), as under any load
                time.sleep(0.5)
                idle = rss_kb(proc.pid)
                reset_peak(proc.pid)
                ok = load(port)
                peak = peak_kb(proc.pid)
                time.sleep(AFTER_S)  # past the request deadline: every connection of the load has ended
                after = rss_kb(proc.pid)
            finally:
                proc.terminate()
                proc.wait(10)
            failed = failed or not ok
            print(f"{name:<44} {idle / 1024:8.1f} {peak / 1024:8.1f} {(peak - idle) / 1024:10.1f} "
                  f"{after / 1024:10.1f}  {'answered' if ok else 'FAILED'}")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

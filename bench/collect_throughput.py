#!/usr/bin/env python3
"""Events per second through POST /collect against the straight write of the same rows into the same store.

    bench/collect_throughput.py [--build build] [--store sqlite|clickhouse|both] [--batches N] [--events N]
                                [--threads N]

For each store and each of 1, 4 and 64 connections: every connection is one device that sends --batches
batches of --events events (gzip JSON, as a device sends them) over one keep-alive connection to a
tavo-serve --collect of its own (plain http on 127.0.0.1, --threads 4 unless told otherwise); the figure is events stored per
second of wall time, with the p50 and p99 of a batch's answer. The baseline writes the same rows, in
transactions (sqlite) or INSERTs (ClickHouse) of one batch each, straight into a fresh store of the same
kind: the sqlite3 shell on a WAL file with synchronous=FULL (the collector's own settings) fed one SQL
script per connection, the connections' shells running at once; ClickHouse's HTTP interface with
INSERT ... FORMAT JSONEachRow, one keep-alive connection per device. ClickHouse runs as a server of the
script's own (clickhouse-server on free ports, its data in a temporary folder). Both sides run on this
machine; the ratio is the figure to read.
"""
import argparse, gzip, hashlib, http.client, json, os, shutil, socket, subprocess, sys, tempfile, threading, time

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def wait_http(port, path="/", timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=1)
            c.request("GET", path)
            c.getresponse().read()
            return True
        except OSError:
            time.sleep(0.1)
    return False

def events_of(device, batch, n):
    first = batch * n + 1
    return [{"seq": s, "time": 638500000000000000 + s, "vendor": "umeng", "name": "um_plus_game_level",
             "params": "reporter,unity|game_level,%d|game_status,1|game_duration,5230|game_user_level,0" % s}
            for s in range(first, first + n)]

def batch_body(device, batch, n):
    # Each device with its delivery key, as devices send it (the collector checks it, the table does not hold it).
    doc = {"v": 1, "app": "com.quillet.ringroll", "version": "1.0.0", "channel": "official",
           "device": device, "experiment": "", "key": hashlib.sha256(device.encode()).hexdigest(), "dropped": 0,
           "events": events_of(device, batch, n)}
    return gzip.compress(json.dumps(doc, separators=(",", ":")).encode())

def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(len(v) * p))] if v else 0.0

def run_connections(conns, work):
    """work(i, latencies) per connection in threads; answers (seconds, latencies)."""
    lat = [[] for _ in range(conns)]
    threads = [threading.Thread(target=work, args=(i, lat[i])) for i in range(conns)]
    t0 = time.perf_counter()
    for t in threads: t.start()
    for t in threads: t.join()
    return time.perf_counter() - t0, [x for l in lat for x in l]

def through_collect(port, conns, batches, n, tag):
    bodies = [[batch_body("%s-%d" % (tag, i), b, n) for b in range(batches)] for i in range(conns)]
    errors = []
    def work(i, lat):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        for body in bodies[i]:
            t = time.perf_counter()
            c.request("POST", "/collect", body, {"Content-Type": "application/json", "Content-Encoding": "gzip"})
            r = c.getresponse(); r.read()
            lat.append(time.perf_counter() - t)
            if r.status != 200: errors.append(r.status)
    secs, lat = run_connections(conns, work)
    if errors: sys.exit("collect answered %s" % errors[:5])
    return conns * batches * n / secs, pct(lat, 0.5), pct(lat, 0.99)

SQLITE_SCHEMA = ("CREATE TABLE IF NOT EXISTS events (device TEXT NOT NULL, seq INTEGER NOT NULL, time INTEGER NOT NULL, "
    "app TEXT NOT NULL, version TEXT NOT NULL, channel TEXT NOT NULL, experiment TEXT NOT NULL, vendor TEXT NOT NULL, "
    "name TEXT NOT NULL, params TEXT NOT NULL, dropped INTEGER NOT NULL, received INTEGER NOT NULL, "
    "PRIMARY KEY (device, seq)) WITHOUT ROWID;")

def straight_sqlite(db, conns, batches, n, tag):
    subprocess.run(["sqlite3", db, "PRAGMA journal_mode=WAL;" + SQLITE_SCHEMA], check=True, capture_output=True)
    scripts = []
    for i in range(conns):
        dev = "%s-%d" % (tag, i)
        lines = [".timeout 60000", "PRAGMA synchronous=FULL;"]
        for b in range(batches):
            lines.append("BEGIN IMMEDIATE;")
            for e in events_of(dev, b, n):
                lines.append("INSERT INTO events VALUES ('%s',%d,%d,'com.quillet.ringroll','1.0.0','official','',"
                             "'umeng','%s','%s',0,0) ON CONFLICT DO NOTHING;" % (dev, e["seq"], e["time"], e["name"], e["params"]))
            lines.append("COMMIT;")
        scripts.append("\n".join(lines) + "\n")
    t0 = time.perf_counter()
    procs = [subprocess.Popen(["sqlite3", db], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL) for _ in scripts]
    feeders = [threading.Thread(target=lambda p=p, s=s: (p.stdin.write(s.encode()), p.stdin.close())) for p, s in zip(procs, scripts)]
    for f in feeders: f.start()
    for f in feeders: f.join()
    for p in procs:
        if p.wait() != 0: sys.exit("sqlite3 failed")
    return conns * batches * n / (time.perf_counter() - t0), None, None

def straight_clickhouse(port, db, conns, batches, n, tag):
    def q(sql, body=None):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        if body is None: c.request("POST", "/", sql.encode())
        else: c.request("POST", "/?query=" + urllib_quote(sql), body)
        r = c.getresponse(); data = r.read()
        if r.status != 200: sys.exit("clickhouse: %s" % data[:300])
    q("CREATE DATABASE IF NOT EXISTS " + db)
    q("CREATE TABLE IF NOT EXISTS %s.events (device String, seq UInt64, time Int64, app String, version String, "
      "channel String, experiment String, vendor String, name String, params String, dropped UInt64, received UInt64) "
      "ENGINE = ReplacingMergeTree() ORDER BY (device, seq)" % db)
    bodies = []
    for i in range(conns):
        dev = "%s-%d" % (tag, i)
        bodies.append(["\n".join(json.dumps(dict(device=dev, seq=e["seq"], time=e["time"], app="com.quillet.ringroll",
                       version="1.0.0", channel="official", experiment="", vendor=e["vendor"], name=e["name"],
                       params=e["params"], dropped=0, received=0)) for e in events_of(dev, b, n)).encode()
                       for b in range(batches)])
    path = "/?query=" + urllib_quote("INSERT INTO %s.events FORMAT JSONEachRow" % db)
    def work(i, lat):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        for body in bodies[i]:
            t = time.perf_counter()
            c.request("POST", path, body)
            r = c.getresponse(); r.read()
            lat.append(time.perf_counter() - t)
            if r.status != 200: sys.exit("clickhouse insert: %d" % r.status)
    secs, lat = run_connections(conns, work)
    return conns * batches * n / secs, pct(lat, 0.5), pct(lat, 0.99)

def urllib_quote(s):
    from urllib.parse import quote
    return quote(s, safe="")

def start_clickhouse(tmp):
    exe = shutil.which("clickhouse-server") or "/usr/sbin/clickhouse-server"
    if not os.access(exe, os.X_OK): return None, None
    d = os.path.join(tmp, "ch")
    for sub in ("log", "data", "tmp", "uf"): os.makedirs(os.path.join(d, sub))
    hp, tp = free_port(), free_port()
    open(os.path.join(d, "config.xml"), "w").write(
        "<yandex><logger><level>warning</level><log>%s/log/s.log</log><errorlog>%s/log/e.log</errorlog><console>0</console></logger>"
        "<http_port>%d</http_port><tcp_port>%d</tcp_port><listen_host>127.0.0.1</listen_host><path>%s/data/</path>"
        "<tmp_path>%s/tmp/</tmp_path><user_files_path>%s/uf/</user_files_path><users_config>%s/users.xml</users_config>"
        "<default_profile>default</default_profile><default_database>default</default_database>"
        "<mark_cache_size>67108864</mark_cache_size></yandex>" % (d, d, hp, tp, d, d, d, d))
    open(os.path.join(d, "users.xml"), "w").write(
        "<yandex><profiles><default></default></profiles><users><default><password></password><networks><ip>127.0.0.1</ip>"
        "</networks><profile>default</profile><quota>default</quota></default></users><quotas><default></default></quotas></yandex>")
    p = subprocess.Popen([exe, "--config-file=" + os.path.join(d, "config.xml")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_http(hp, "/ping"): p.kill(); sys.exit("clickhouse-server did not start")
    return p, hp

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--store", choices=["sqlite", "clickhouse", "both"], default="both")
    ap.add_argument("--batches", type=int, default=20)
    ap.add_argument("--events", type=int, default=200)
    ap.add_argument("--threads", type=int, default=4, help="the collector's event loops")
    a = ap.parse_args()
    serve = os.path.join(a.build, "tools", "tavo-serve")
    tmp = tempfile.mkdtemp(prefix="collect-bench-")
    os.makedirs(os.path.join(tmp, "root"))
    ch, chport = (None, None)
    try:
        stores = ["sqlite", "clickhouse"] if a.store == "both" else [a.store]
        if "clickhouse" in stores:
            ch, chport = start_clickhouse(tmp)
            if not ch: print("clickhouse-server is not installed: skipping it"); stores.remove("clickhouse")
        print("%-10s %5s %12s %9s %9s %12s %9s %6s" % ("store", "conns", "collect ev/s", "p50 ms", "p99 ms", "straight ev/s", "p99 ms", "ratio"))
        for store in stores:
            for conns in (1, 4, 64):
                tag = "%s%d" % (store, conns)
                spec = ("sqlite:" + os.path.join(tmp, tag + "-collect.db")) if store == "sqlite" else "clickhouse://127.0.0.1:%d/c%s" % (chport, tag)
                port = free_port()
                srv = subprocess.Popen([serve, "serve", "--root", os.path.join(tmp, "root"), "--port", str(port),
                                        "--threads", str(a.threads), "--collect", spec], stdout=subprocess.DEVNULL)
                try:
                    if not wait_http(port): sys.exit("tavo-serve did not start")
                    rate, p50, p99 = through_collect(port, conns, a.batches, a.events, tag)
                finally:
                    srv.terminate(); srv.wait()
                if store == "sqlite":
                    base, _, bp99 = straight_sqlite(os.path.join(tmp, tag + "-straight.db"), conns, a.batches, a.events, tag)
                else:
                    base, _, bp99 = straight_clickhouse(chport, "s" + tag, conns, a.batches, a.events, tag)
                print("%-10s %5d %12.0f %9.1f %9.1f %12.0f %9s %6.2f" % (store, conns, rate, p50 * 1e3, p99 * 1e3, base,
                      "-" if bp99 is None else "%.1f" % (bp99 * 1e3), rate / base), flush=True)
    finally:
        if ch: ch.terminate(); ch.wait()
        shutil.rmtree(tmp, ignore_errors=True)

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How long `tavo report` takes over a million events, against a bare count over the same store.

    bench/report_speed.py [--build build] [--store sqlite|clickhouse|both] [--events N] [--runs R]

Writes N events (default 1 000 000) as the collector stores them into a fresh store: players of two
experiment variants installing over 14 days and coming back on later days, each session a run of levels
with the SDK's level events, level-end rule events and ad events ("request", "onAdReady", "onAdShow",
"onAdPaid", "onAdClosed", now and then "onAdFailed" and "onAdClick"). Then, R times each (the best run
counts), the wall time of the `tavo report --store STORE --json` process against the baseline: a process
that asks the same store for a bare count of its rows (the sqlite3 shell's `SELECT count(*) FROM events`;
for ClickHouse `SELECT count() FROM DB.events FINAL` through curl). ClickHouse runs as a server of the
script's own (clickhouse-server on free ports, its data in a temporary folder), as in
bench/collect_throughput.py. Both run on this machine; the ratio is the figure to read.
"""
import argparse, json, os, random, shutil, sqlite3, subprocess, sys, tempfile, time
import http.client
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_throughput import start_clickhouse  # noqa: E402

DAY = 864000000000
START = 19723 * DAY  # 2024-01-01
UNITS = [("TopOn-Interstitial", "b62b7f2a51c0e4", 6000), ("Admob-Interstitial", "ca-app-pub-7315400256839612/1049286615", 9000)]


def events(total, seed=7):
    """Rows (device, seq, time, experiment, name, params) until `total` of them."""
    rnd = random.Random(seed)
    n = 0
    d = 0
    while n < total:
        device = "%032x" % rnd.getrandbits(128)
        variant = "levelinterval/every-%d" % (1 if d % 2 == 0 else 3)
        interval = 1 if d % 2 == 0 else 3
        d += 1
        seq = 0
        day = rnd.randrange(14)
        level = 0
        countdown = 0
        while n < total and day < 21:
            t = START + day * DAY + rnd.randrange(8, 20) * 3600 * 10**7
            rows = []

            def add(name, params=""):
                nonlocal seq, t
                seq += 1
                t += rnd.randrange(1, 30) * 10**7
                rows.append((device, seq, t, variant, name, "reporter,unity" + params))

            for _ in range(rnd.randrange(3, 15)):
                add("um_plus_game_level", "|game_level,%d|game_status,0|game_duration,0|game_user_level,0" % level)
                add("level%d_enter" % level)
                t += rnd.randrange(20, 120) * 10**7
                add("um_plus_game_level", "|game_level,%d|game_status,1|game_duration,%d|game_user_level,0"
                    % (level, rnd.randrange(20000, 120000)))
                add("level%d_success" % level)
                add("iner_arrive")
                countdown -= 1
                if level >= 2 and countdown <= 0:
                    name, unit, value = UNITS[0] if rnd.random() < 0.8 else UNITS[1]
                    add("ADSHOW_levelend_it_show")
                    add("iner_trigger")
                    if rnd.random() < 0.02:
                        add(name, "|ad-id,%s|event-name,onAdFailed|event-value,failed to show" % unit)
                        add("iner_trigger_failed")
                    else:
                        add(name, "|ad-id,%s|event-name,onAdShow" % unit)
                        add(name, "|ad-id,%s|event-name,onAdPaid|event-value,%d USD" % (unit, value))
                        if rnd.random() < 0.03:
                            add(name, "|ad-id,%s|event-name,onAdClick" % unit)
                        add(name, "|ad-id,%s|event-name,onAdClosed|event-value,AdClosed" % unit)
                        countdown = interval
                    add(name, "|ad-id,%s|event-name,request" % unit)
                    add(name, "|ad-id,%s|event-name,onAdReady" % unit)
                level += 1
            for r in rows:
                if n >= total:
                    break
                yield r
                n += 1
            day += 1 + int(rnd.expovariate(0.5))


SCHEMA = ("CREATE TABLE events (device TEXT NOT NULL, seq INTEGER NOT NULL, time INTEGER NOT NULL, "
          "app TEXT NOT NULL, version TEXT NOT NULL, channel TEXT NOT NULL, experiment TEXT NOT NULL, "
          "vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, dropped INTEGER NOT NULL, "
          "received INTEGER NOT NULL, PRIMARY KEY (device, seq)) WITHOUT ROWID")


def fill_sqlite(path, total):
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute(SCHEMA)
    db.executemany("INSERT INTO events VALUES (?, ?, ?, 'com.quillet.ringroll', '1.0.0', 'official', ?, 'umeng', ?, ?, 0, 0)",
                   events(total))
    db.commit()
    db.close()


def ch_query(port, sql, body=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    if body is None:
        c.request("POST", "/", sql.encode())
    else:
        c.request("POST", "/?query=" + quote(sql, safe=""), body)
    r = c.getresponse()
    data = r.read()
    if r.status != 200:
        sys.exit("clickhouse: %s" % data[:300])
    return data


def fill_clickhouse(port, db, total):
    ch_query(port, "CREATE DATABASE IF NOT EXISTS " + db)
    ch_query(port, "CREATE TABLE %s.events (device String, seq UInt64, time Int64, app String, version String, "
             "channel String, experiment String, vendor String, name String, params String, dropped UInt64, "
             "received UInt64) ENGINE = ReplacingMergeTree() ORDER BY (device, seq)" % db)
    chunk = []
    for (device, seq, t, x, name, params) in events(total):
        chunk.append(json.dumps(dict(device=device, seq=seq, time=t, app="com.quillet.ringroll", version="1.0.0",
                                     channel="official", experiment=x, vendor="umeng", name=name, params=params,
                                     dropped=0, received=0)))
        if len(chunk) == 200000:
            ch_query(port, "INSERT INTO %s.events FORMAT JSONEachRow" % db, "\n".join(chunk).encode())
            chunk = []
    if chunk:
        ch_query(port, "INSERT INTO %s.events FORMAT JSONEachRow" % db, "\n".join(chunk).encode())


def best(cmd, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        p = subprocess.run(cmd, capture_output=True)
        times.append(time.perf_counter() - t0)
        if p.returncode != 0:
            sys.exit("%s failed: %s" % (cmd[0], p.stderr.decode()[:500]))
    return min(times), p.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--store", choices=["sqlite", "clickhouse", "both"], default="both")
    ap.add_argument("--events", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    tavo = os.path.join(a.build, "tools", "tavo")
    tmp = tempfile.mkdtemp(prefix="report-bench-")
    ch = None
    try:
        stores = ["sqlite", "clickhouse"] if a.store == "both" else [a.store]
        print("%-10s %9s %12s %12s %7s" % ("store", "events", "report s", "count s", "ratio"))
        for store in stores:
            if store == "sqlite":
                path = os.path.join(tmp, "events.db")
                fill_sqlite(path, a.events)
                spec = "sqlite:" + path
                baseline = ["sqlite3", path, "SELECT count(*) FROM events"]
            else:
                ch, port = start_clickhouse(tmp)
                if not ch:
                    print("clickhouse-server is not installed: skipping it")
                    continue
                fill_clickhouse(port, "bench", a.events)
                spec = "clickhouse://127.0.0.1:%d/bench" % port
                baseline = ["curl", "-sS", "--data-binary", "SELECT count() FROM bench.events FINAL",
                            "http://127.0.0.1:%d/" % port]
            base, count = best(baseline, a.runs)
            secs, out = best([tavo, "report", "--store", spec, "--json"], a.runs)
            rep = json.loads(out)
            total = sum(v["events"] for v in rep["variants"])
            if total != int(count.strip()):
                sys.exit("the report counted %d events, the store holds %s" % (total, count.strip().decode()))
            print("%-10s %9d %12.3f %12.3f %7.1f" % (store, total, secs, base, secs / base), flush=True)
    finally:
        if ch:
            ch.terminate()
            ch.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()

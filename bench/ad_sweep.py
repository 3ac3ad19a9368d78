#!/usr/bin/env python3
"""The mediation swept over the ways real players and real networks meet it.

Runs `tavo simulate` over every cell of

    configuration  one network per placement (AdMob only, TopOn only, Unity Ads only), all three networks in
                   every placement, and the packaged ad configuration
    x fill         0, 0.05, 0.3, 0.7, 1
    x pace         60, 600, 1900, 3100 seconds between level ends
    x restart      never, every 4 level ends
    x rates        show failures, clicks and Unity Ads errors at 0, and at 0.3
    x seed         1 .. SEEDS (50)

and sums the four counts of faults each run reports (phantom shows, double reports, unrequested shows, missed
shows; `tavo simulate --help` says what each one is). Every one must be 0 in every cell. Prints one line per
cell group (configuration, rates) with the counts and the shows, and a table at the end; exit 1 when any
count is not 0.

    bench/ad_sweep.py [--build DIR] [--seeds N] [--levels N] [--jobs N] [--rates R,R] [--quick]

--quick runs a few cells only (what the test suite runs). Progress goes to stderr.
"""

import argparse
import concurrent.futures
import itertools
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

FILLS = [0, 0.05, 0.3, 0.7, 1]
PACES = [60, 600, 1900, 3100]
RESTARTS = [0, 4]
COUNTS = ["phantomShows", "doubleReports", "unrequestedShows", "missedShows"]

VENDORS = [
    {"name": "Admob", "appid": "ca-app-pub-7315400256839612~5820483317"},
    {"name": "TopOn", "appid": "a62b7f1c4d9e30|6b0f3ad78e1c4452b9c0d1e2f3a4b5c6"},
    {"name": "Unity", "appid": "5318207"},
]
UNITS = {
    "Admob": {"Interstitial": "ca-app-pub-1/it", "Banner": "ca-app-pub-1/bn", "RewardVideo": "ca-app-pub-1/rv"},
    "TopOn": {"Interstitial": "b-it", "Banner": "b-bn", "RewardVideo": "b-rv"},
    "Unity": {"Interstitial": "Interstitial_Android", "Banner": "Banner_Android", "RewardVideo": "Rewarded_Android"},
}
PLACEMENTS = [("levelend_it", "Interstitial", 3000), ("banner_position", "Banner", 0), ("gethint_rv", "RewardVideo", 3600)]


def ad_config(networks):
    places = []
    for name, kind, load_second in PLACEMENTS:
        ads = [{"source": n, "adid": UNITS[n][kind], "loadSecond": load_second, "showTimes": 0 if kind == "Banner" else 1}
               for n in networks]
        places.append({"name": name, "type": kind, "playModel": "Priority", "launchTime": 0, "show": True, "adList": ads})
    return {"vendorList": VENDORS, "placeList": places}


def write_configs(folder, assets):
    configs = {}
    for label, networks in [("AdMob only", ["Admob"]), ("TopOn only", ["TopOn"]), ("Unity only", ["Unity"]),
                            ("all three", ["TopOn", "Admob", "Unity"])]:
        path = os.path.join(folder, label.replace(" ", "-") + ".json")
        with open(path, "w") as f:
            json.dump(ad_config(networks), f)
        configs[label] = path
    configs["packaged"] = os.path.join(assets, "data", "adcfg.json")
    return configs


def run_cell(tavo, adcfg, fill, pace, restart, rate, seed, levels):
    cmd = [tavo, "simulate", "--adcfg", adcfg, "--levels", str(levels), "--seconds-between", str(pace),
           "--fill", str(fill), "--restart-every", str(restart), "--seed", str(seed), "--json",
           "--placements", "banner_position,gethint_rv"]
    cmd += ["--show-failures", str(rate), "--clicks", str(rate), "--unity-errors", str(rate)]
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(" ".join(cmd) + ": exit " + str(out.returncode) + ": " + out.stderr.strip())
    summary = json.loads(out.stdout.strip().splitlines()[-1])["summary"]
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (default build)")
    parser.add_argument("--seeds", type=int, default=50, help="seeds per cell (default 50)")
    parser.add_argument("--levels", type=int, default=30, help="level ends per run (default 30)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="runs at once (default: the cores)")
    parser.add_argument("--quick", action="store_true", help="a few cells only, as the test suite runs")
    parser.add_argument("--rates", default="0,0.3",
                        help="the rates of show failures, clicks and Unity Ads errors to sweep (default 0,0.3)")
    args = parser.parse_args()

    tavo = os.path.join(args.build, "tools", "tavo")
    if not os.access(tavo, os.X_OK):
        print("ad_sweep: no " + tavo + " (make build first)", file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(os.path.dirname(here), "assets")
    scratch = tempfile.mkdtemp(prefix="ad-sweep-")
    try:
        configs = write_configs(scratch, assets)
        rates = [float(r) for r in args.rates.split(",")]
        fills, paces, restarts, seeds = FILLS, PACES, RESTARTS, range(1, args.seeds + 1)
        if args.quick:
            fills, paces, restarts, seeds = [0.3, 1], [600, 3100], [0, 4], range(1, 3)
        cells = list(itertools.product(configs, fills, paces, restarts, rates, seeds))
        print("ad_sweep: %d runs of %d level ends on %d at once" % (len(cells), args.levels, args.jobs),
              file=sys.stderr)
        totals = {}
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(run_cell, tavo, configs[c], f, p, r, rate, s, args.levels): (c, f, p, r, rate, s)
                       for c, f, p, r, rate, s in cells}
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                config, fill, pace, restart, rate, seed = futures[future]
                summary = future.result()
                group = totals.setdefault((config, rate), {k: 0 for k in COUNTS + ["due", "shown", "runs"]})
                for k in COUNTS + ["due", "shown"]:
                    group[k] += summary[k]
                group["runs"] += 1
                bad = [k for k in COUNTS if summary[k]]
                if bad:
                    print("ad_sweep: %s fill %s pace %s restart %s rates %s seed %s: %s" %
                          (config, fill, pace, restart, rate, seed, ", ".join("%s %d" % (k, summary[k]) for k in bad)),
                          file=sys.stderr)
                if done % 500 == 0 or done == len(cells):
                    print("ad_sweep: %d of %d runs, %.0f s" % (done, len(cells), time.monotonic() - started),
                          file=sys.stderr)
        elapsed = time.monotonic() - started
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("| configuration | rates | runs | due | shown | phantom | double | unrequested | missed |")
    print("|---|---|---|---|---|---|---|---|---|")
    failed = False
    for (config, rate), g in sorted(totals.items()):
        print("| %s | %s | %d | %d | %d | %d | %d | %d | %d |" % (config, rate, g["runs"], g["due"], g["shown"],
              g["phantomShows"], g["doubleReports"], g["unrequestedShows"], g["missedShows"]))
        failed = failed or any(g[k] for k in COUNTS)
    print("ad_sweep: %d runs in %.0f s on %d at once" % (len(cells), elapsed, args.jobs), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

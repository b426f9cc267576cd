#!/usr/bin/env python3
"""Balance sweep: the autopilot plays every level on every difficulty, each in its own process with its own
save folder, side by side, and prints one table row per run.

  tools/sweep/sweep.py [--levels 1-12] [--difficulties casual,normal,veteran] [--ups 0,10,30]
                       [--jobs N] [--seed 1] [--limit 900] [--binary build/release/pathwarden-sim]

--lock barracks,artillery locks those tower families on every level (in a temporary copy of the data), so a
designer can see what a family is worth: the autopilot builds archers where it would have built them.

--ups N starts each run with the first N upgrades of the shop already bought (taken class by class in the
autopilot's buying order), so a designer can see a level as a fresh player and as a seasoned one.
"""
import argparse, concurrent.futures as cf, json, os, re, shutil, subprocess, sys, tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def autopilot_order():
    """The order in which the autopilot spends stars, read from its one definition."""
    src = os.path.join(ROOT, "src", "game", "bot", "autopilot.cpp")
    with open(src, encoding="utf-8") as f:
        m = re.search(r"STAR_ORDER\[\]\s*=\s*\{([^}]*)\}", f.read())
    if not m:
        sys.exit("sweep: cannot find the autopilot's STAR_ORDER in " + src)
    return re.findall(r'"([a-z_]+)"', m.group(1))


ORDER = autopilot_order()
LINE = re.compile(r"^LEVEL (\d+) (WIN|LOSE) stars=(\d+) lives=(\d+)/(\d+) wave=(\d+)/(\d+) kills=(\d+) "
                  r"towers=(\d+) hero=(\d+) sec=(\d+) ?(.*)$")


def parse_range(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out += list(range(int(a), int(b) + 1))
        elif part:
            out.append(int(part))
    return out


def upgrades(data_dir, count):
    with open(os.path.join(data_dir, "data", "meta.json"), encoding="utf-8") as f:
        classes = {c["id"]: [i["id"] for i in c["items"]] for c in json.load(f)["classes"]}
    picked, depth = [], 0
    while len(picked) < count and any(depth < len(classes.get(c, [])) for c in ORDER):
        for c in ORDER:
            items = classes.get(c, [])
            if depth < len(items) and len(picked) < count:
                picked.append(items[depth])
        depth += 1
    return picked


def locked_copy(data_dir, families):
    """A temporary data folder where every level also locks the given families."""
    tmp = tempfile.mkdtemp(prefix="pw-sweep-data-")
    shutil.copytree(os.path.join(data_dir, "data"), os.path.join(tmp, "data"))
    lv_dir = os.path.join(tmp, "data", "levels")
    for name in os.listdir(lv_dir):
        path = os.path.join(lv_dir, name)
        with open(path, encoding="utf-8") as f:
            lv = json.load(f)
        locks = lv.setdefault("locked", [])
        locks += [f"family:{fam}" for fam in families if f"family:{fam}" not in locks]
        with open(path, "w", encoding="utf-8") as f:
            json.dump(lv, f)
    return tmp


def run_one(binary, data_dir, level, diff, ups, seed, limit):
    with tempfile.TemporaryDirectory(prefix="pw-sweep-") as save:
        # Enough stars that the bought upgrades are never "negative free stars".
        meta = {"stars": {str(i): 3 for i in range(1, 100)}, "ups": ups, "hero_xp": 0, "difficulty": diff,
                "speed": 2, "plays": 0}
        with open(os.path.join(save, "save.json"), "w") as f:
            json.dump({"meta": meta}, f)
        cmd = [binary, "--headless", f"--autotest={limit}", f"--level={level}", f"--save-dir={save}",
               f"--seed={seed}"]
        if data_dir != ROOT:
            cmd.append(f"--data-dir={data_dir}")
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        row = None
        for line in p.stdout:
            m = LINE.match(line.strip())
            if m:
                row = m
                break
        p.kill()
        p.wait()
        return level, diff, len(ups), row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--levels", default="")
    ap.add_argument("--difficulties", default="casual,normal,veteran")
    ap.add_argument("--ups", default="0")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seeds", default="", help="a range of seeds (1-8): prints wins and lives kept per row")
    ap.add_argument("--limit", type=float, default=1200)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "pathwarden-sim"))
    ap.add_argument("--data-dir", default=ROOT)
    ap.add_argument("--lock", default="", help="tower families to lock on every level")
    ap.add_argument("--grid", action="store_true", help="one line per difficulty and upgrade count: result/lives/sec")
    a = ap.parse_args()
    if a.lock:
        a.data_dir = locked_copy(a.data_dir, [f for f in a.lock.split(",") if f])
    if not os.path.exists(a.binary):
        sys.exit(f"sweep: {a.binary} not found; build first (./run --version)")
    with open(os.path.join(a.data_dir, "data", "levels.json"), encoding="utf-8") as f:
        n_levels = len(json.load(f))
    levels = parse_range(a.levels) if a.levels else list(range(1, n_levels + 1))
    jobs = []
    with cf.ThreadPoolExecutor(max_workers=a.jobs) as ex:
        seeds = parse_range(a.seeds) if a.seeds else [a.seed]
        for count in parse_range(a.ups):
            ups = upgrades(a.data_dir, count)
            for lv in levels:
                for d in a.difficulties.split(","):
                    for seed in seeds:
                        jobs.append(ex.submit(run_one, a.binary, a.data_dir, lv, d, ups, seed, a.limit))
        rows = sorted((j.result() for j in jobs), key=lambda r: (r[2], r[0], ["casual", "normal", "veteran"].index(r[1])
                                                                 if r[1] in ("casual", "normal", "veteran") else 9))
    if a.lock:
        shutil.rmtree(a.data_dir, ignore_errors=True)
    if a.seeds:
        # Per difficulty and upgrade count: for each level, wins out of the seeds and the mean lives kept.
        cells = {}
        for lv, d, ups, m in rows:
            c = cells.setdefault((d, ups), {}).setdefault(lv, [0, 0, 0])
            c[2] += 1
            if m and m.group(2) == "WIN":
                c[0] += 1
                c[1] += int(m.group(4))
        for (d, ups), per in cells.items():
            wins = sum(c[0] for c in per.values())
            lives = sum(c[1] for c in per.values())
            line = " ".join(f"{c[0]}/{c[2]}:{c[1] / c[2]:4.1f}" for _, c in sorted(per.items()))
            print(f"{d:<8} {ups:>3}  wins {wins:>3} lives {lives:>5}   {line}")
        return
    if a.grid:
        cells = {}
        for lv, d, ups, m in rows:
            cell = f"{m.group(2)[0]}{int(m.group(4)):>2}/{m.group(11)}" if m else "  none "
            cells.setdefault((d, ups), []).append(cell)
        for (d, ups), line in cells.items():
            print(f"{d:<8} {ups:>3}   " + " ".join(line))
        return
    print(f"{'level':>5} {'diff':<8} {'ups':>3} {'result':<6} {'stars':>5} {'lives':>7} {'waves':>7} {'kills':>5} "
          f"{'sec':>5}  leaks")
    for lv, d, ups, m in rows:
        if not m:
            print(f"{lv:>5} {d:<8} {ups:>3} {'none':<6}  (no LEVEL line: crashed or ran out of time)")
            continue
        leaks = m.group(12).strip()
        leaks = leaks.split("leaks=", 1)[1] if "leaks=" in leaks else ""
        print(f"{lv:>5} {d:<8} {ups:>3} {m.group(2):<6} {m.group(3):>5} {m.group(4) + '/' + m.group(5):>7} "
              f"{m.group(6) + '/' + m.group(7):>7} {m.group(8):>5} {m.group(11):>5}  {leaks}")


if __name__ == "__main__":
    main()

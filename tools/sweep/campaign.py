#!/usr/bin/env python3
"""Campaign run: the autopilot plays the whole campaign from a fresh save (earning stars and buying upgrades as
it goes) on each difficulty and seed, side by side, and prints per level the attempts it needed, the stars and
the lives kept of its first win.

  tools/sweep/campaign.py [--difficulties casual,normal,veteran] [--seeds 1-3] [--attempts 40]
                          [--binary build/release/pathwarden-sim] [--data-dir DIR]

A level still not won after --attempts tries ends that run (shown as "--").
"""
import argparse, concurrent.futures as cf, json, os, re, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep import parse_range  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LINE = re.compile(r"^LEVEL (\d+) (WIN|LOSE) stars=(\d+) lives=(\d+)/")


def run(binary, data_dir, diff, seed, attempts, n_levels):
    with tempfile.TemporaryDirectory(prefix="pw-campaign-") as save:
        with open(os.path.join(save, "save.json"), "w") as f:
            json.dump({"meta": {"difficulty": diff}}, f)
        cmd = [binary, "--headless", "--autotest=1000000", f"--save-dir={save}", f"--seed={seed}"]
        if data_dir != ROOT:
            cmd.append(f"--data-dir={data_dir}")
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        tries, first_win = {}, {}
        for line in p.stdout:
            m = LINE.match(line)
            if not m:
                continue
            lv = int(m[1])
            if lv in first_win:  # replays after the campaign is through
                continue
            tries[lv] = tries.get(lv, 0) + 1
            if m[2] == "WIN":
                first_win[lv] = (int(m[3]), int(m[4]))
            if len(first_win) == n_levels or tries[lv] >= attempts and lv not in first_win:
                break
        p.kill()
        p.wait()
        return diff, seed, tries, first_win


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--difficulties", default="casual,normal,veteran")
    ap.add_argument("--seeds", default="1")
    ap.add_argument("--attempts", type=int, default=40)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "pathwarden-sim"))
    ap.add_argument("--data-dir", default=ROOT)
    a = ap.parse_args()
    if not os.path.exists(a.binary):
        sys.exit(f"campaign: {a.binary} not found; build first (./run --version)")
    with open(os.path.join(a.data_dir, "data", "levels.json"), encoding="utf-8") as f:
        n_levels = len(json.load(f))
    with cf.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as ex:
        jobs = [ex.submit(run, a.binary, a.data_dir, d, s, a.attempts, n_levels)
                for d in a.difficulties.split(",") for s in parse_range(a.seeds)]
        results = [j.result() for j in jobs]
    print("per level: attempts x stars * lives of the first win")
    for diff, seed, tries, wins in results:
        cells = []
        for lv in range(1, n_levels + 1):
            if lv in wins:
                cells.append(f"{tries[lv]}x{wins[lv][0]}*{wins[lv][1]:<2}")
            else:
                cells.append(f"{tries.get(lv, 0)}x--  ")
        stars = sum(w[0] for w in wins.values())
        print(f"{diff:<8} seed {seed:<3} stars {stars:>2}/{3 * n_levels}   " + " ".join(cells))


if __name__ == "__main__":
    main()

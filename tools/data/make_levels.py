#!/usr/bin/env python3
"""Writes data/levels/levelNN.json and data/levels.json from the layouts below."""
import json, os, sys
sys.path.insert(0, os.path.dirname(__file__))
from lanes import path

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")

def spawn(creep, n, interval=1.2, nxt=2.0, alt=None, sub=0, fixed=False):
    d = {"creep": creep, "max": n, "interval": interval, "next": nxt, "sub": sub, "fixed": fixed}
    if alt: d["alt"] = alt
    return d
def wave(p, spawns, delay=0.0): return {"path": p, "delay": delay, "spawns": spawns}
def group(waves, interval=20.0): return {"interval": interval, "waves": waves}
def holder(i, x, y, rx=None, ry=None, prebuilt=None):
    d = {"id": str(i), "x": x, "y": y}
    if rx is not None: d["rx"], d["ry"] = rx, ry
    if prebuilt: d["prebuilt"] = prebuilt
    return d

LEVELS = []

# 1: one winding road from the west to the east, open meadow.
c1 = [(-90, 520), (120, 520), (260, 470), (360, 360), (470, 300), (600, 320), (700, 420), (820, 470), (940, 420), (1120, 400)]
LEVELS.append({
 "name": {"en": "Greenhollow Road", "vi": "Đường Thung Lũng Xanh"},
 "level": {
  "id": 1, "theme": "grass", "cash": 260, "lives": 20, "locked": ["family:artillery"],
  "paths": [path(c1)],
  "holders": [holder(1, 150, 600, 150, 528), holder(2, 250, 390, 290, 455), holder(3, 380, 470, 330, 400),
              holder(4, 460, 215, 450, 292), holder(5, 560, 410, 555, 320), holder(6, 690, 330, 660, 385),
              holder(7, 760, 540, 760, 455), holder(8, 880, 360, 880, 440), holder(9, 960, 520, 950, 430)],
  "allies": [],
  "groups": [
    group([wave(1, [spawn("goblin", 6, 1.4, 2.0)])]),
    group([wave(1, [spawn("goblin", 8, 1.1, 2.0), spawn("wolf_small", 3, 1.0, 2.0)])], 18),
    group([wave(1, [spawn("wolf_small", 6, 0.9, 2.0), spawn("goblin", 6, 1.0, 2.0)])], 18),
    group([wave(1, [spawn("fat_orc", 3, 2.5, 2.0), spawn("goblin", 8, 0.8, 2.0)])], 20),
    group([wave(1, [spawn("goblin", 10, 0.7, 1.5, alt="wolf_small"), spawn("fat_orc", 4, 2.0, 2.0)])], 20),
    group([wave(1, [spawn("fat_orc", 6, 1.8, 2.0), spawn("wolf_small", 8, 0.6, 2.0)]),
           wave(1, [spawn("ogre", 1, 1.0, 2.0, sub=2, fixed=True)], 8.0)], 22),
  ],
  "exits": [{"x": 1060, "y": 402}],
  "flags": [{"x": 40, "y": 585, "path": 1}],
 }})

# 2: two roads, north-west and south-west, that merge before the eastern gate.
c2a = [(-90, 640), (140, 640), (300, 600), (420, 520), (540, 440), (680, 400), (820, 380), (1120, 380)]
c2b = [(-90, 150), (150, 150), (300, 200), (420, 290), (540, 370), (680, 400), (820, 380), (1120, 380)]
LEVELS.append({
 "name": {"en": "Twin Fords", "vi": "Hai Bến Lội"},
 "level": {
  "id": 2, "theme": "grass", "cash": 300, "lives": 20,
  "paths": [path(c2a), path(c2b)],
  "holders": [holder(1, 170, 710, 170, 640), holder(2, 300, 520, 300, 595), holder(3, 220, 70, 220, 152),
              holder(4, 320, 290, 330, 210), holder(5, 470, 620, 450, 535), holder(6, 450, 190, 440, 282),
              holder(7, 540, 520, 545, 444), holder(8, 600, 300, 580, 385), holder(9, 740, 480, 740, 398),
              holder(10, 780, 290, 790, 375), holder(11, 920, 470, 920, 385)],
  "allies": [{"type": "imperial_guard", "x": 880, "y": 400}],
  "groups": [
    group([wave(1, [spawn("goblin", 6, 1.3, 2.0)])]),
    group([wave(2, [spawn("goblin", 6, 1.2, 2.0), spawn("wolf_small", 4, 1.0, 2.0)])], 18),
    group([wave(1, [spawn("fat_orc", 3, 2.2, 2.0)]), wave(2, [spawn("goblin", 8, 0.9, 2.0)], 2.0)], 18),
    group([wave(1, [spawn("wolf_small", 10, 0.6, 2.0)]), wave(2, [spawn("wolf_small", 10, 0.6, 2.0)], 3.0)], 20),
    group([wave(1, [spawn("fat_orc", 5, 1.6, 2.0, alt="prowler")]), wave(2, [spawn("sneak", 6, 1.2, 2.0)], 1.0)], 20),
    group([wave(1, [spawn("hex_shaman", 2, 3.0, 1.0), spawn("fat_orc", 6, 1.4, 2.0)]),
           wave(2, [spawn("goblin", 12, 0.5, 2.0, alt="sneak")], 2.0)], 22),
    group([wave(2, [spawn("prowler", 6, 1.2, 2.0)]), wave(1, [spawn("ogre", 2, 6.0, 2.0, sub=2, fixed=True)], 4.0)], 22),
    group([wave(1, [spawn("fat_orc", 8, 1.0, 2.0), spawn("hex_shaman", 2, 2.0, 2.0)]),
           wave(2, [spawn("wolf_small", 12, 0.5, 2.0), spawn("ogre", 2, 4.0, 2.0)], 2.0)], 25),
  ],
  "exits": [{"x": 1060, "y": 382}],
  "flags": [{"x": 40, "y": 705, "path": 1}, {"x": 40, "y": 85, "path": 2}],
 }})

def main():
    os.makedirs(os.path.join(ROOT, "data", "levels"), exist_ok=True)
    index = []
    for i, L in enumerate(LEVELS, 1):
        lv = L["level"]
        with open(os.path.join(ROOT, "data", "levels", "level%02d.json" % i), "w", encoding="utf-8") as f:
            json.dump(lv, f, ensure_ascii=False, indent=1); f.write("\n")
        index.append({"name": L["name"], "groups": len(lv["groups"]), "paths": len(lv["paths"]),
                      "holders": len(lv["holders"]), "cash": lv["cash"]})
    with open(os.path.join(ROOT, "data", "levels.json"), "w", encoding="utf-8") as f:
        json.dump(index, f, ensure_ascii=False, indent=1); f.write("\n")

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Level compiler: turns the compact level sources of campaign.py into data/levels/levelNN.json and the
levels index data/levels.json.

A designer writes, per level, one centre polyline per road (entry to exit, starting and ending outside the
1024 x 768 field), the build spots (or lets the compiler place them along the roads), and the waves in a short
spawn notation. The compiler smooths the roads, ends a road that leaves through a side or the top inside the
view of the narrowest (4:3) screen, turning up or down into its gate, offsets the three side-by-side sub-lanes,
puts every rally point on its road, the wave-call flags at the road entries and the exits where roads leave the
field or end, keeps spots, rally points and gates out from under the HUD (hud_zones.py), and checks the result.

Spawn notation: "creep*count/interval+next", optionally followed by "|alt" (half of them come as alt) and
"@sub" (all of them on sub-lane sub, 1 to 3). Example: "fat_orc*4/1.8+3|prowler@2".
"""
import json, math, os, re, sys

sys.path.insert(0, os.path.dirname(__file__))
from lanes import offset_line
from hud_zones import VIEW_43, under_hud

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIELD = (0, 0, 1024, 768)
SPAWN = re.compile(r"^([a-z_0-9]+)\*(\d+)/([\d.]+)\+([\d.]+)(?:\|([a-z_0-9]+))?(?:@(\d))?$")


def smooth(pts, rounds=3):
    """Chaikin corner cutting; the end points stay where they are."""
    for _ in range(rounds):
        out = [pts[0]]
        for a, b in zip(pts, pts[1:]):
            out.append((0.75 * a[0] + 0.25 * b[0], 0.75 * a[1] + 0.25 * b[1]))
            out.append((0.25 * a[0] + 0.75 * b[0], 0.25 * a[1] + 0.75 * b[1]))
        out.append(pts[-1])
        pts = out
    return pts


def resample(pts, step=26.0):
    """Points about `step` apart along the polyline (keeps lanes light but smooth)."""
    out = [pts[0]]
    acc = 0.0
    for a, b in zip(pts, pts[1:]):
        d = math.dist(a, b)
        acc += d
        if acc >= step:
            out.append(b)
            acc = 0.0
    if out[-1] != pts[-1]:
        out.append(pts[-1])
    return out


def inside(p, margin=0.0):
    return FIELD[0] + margin <= p[0] <= FIELD[2] - margin and FIELD[1] + margin <= p[1] <= FIELD[3] - margin


def dist_to_polyline(p, line):
    best = 1e9
    for a, b in zip(line, line[1:]):
        ax, ay, bx, by = a[0], a[1], b[0], b[1]
        dx, dy = bx - ax, by - ay
        l2 = dx * dx + dy * dy
        t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / l2))
        best = min(best, math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy))
    return best


def nearest_on(p, line):
    best, bp = 1e9, line[0]
    for a, b in zip(line, line[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        l2 = dx * dx + dy * dy
        t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
        q = (a[0] + t * dx, a[1] + t * dy)
        d = math.dist(p, q)
        if d < best:
            best, bp = d, q
    return bp, best


def auto_spots(roads, count, spacing=92.0, near=66.0, far=104.0, reach=165.0):
    """Spots beside the roads, clear of every road and of each other, chosen greedily so that every road gets
    its share: a candidate is worth the road points it reaches (shared stretches count once per road), and a
    road's points count less once other spots already reach them."""
    pts = [(ri, p) for ri, r in enumerate(roads) for p in r if inside(p, -20)]
    cands = []
    for gx in range(40, 1000, 12):
        for gy in range(40, 740, 12):
            c = (float(gx), float(gy))
            d = min(dist_to_polyline(c, r) for r in roads)
            if near <= d <= far and clear_of_hud(c, roads):
                cands.append((c, [k for k, (ri, p) in enumerate(pts) if math.dist(c, p) < reach]))
    seen = [0] * len(pts)
    picked = []
    while len(picked) < count:
        best, bv = None, 0.0
        for c, cover in cands:
            if any(math.dist(c, q) < spacing for q in picked):
                continue
            v = sum(1.0 / (1 + 2 * seen[k]) for k in cover)
            if v > bv:
                best, bv = (c, cover), v
        if not best:
            break
        picked.append(best[0])
        for k in best[1]:
            seen[k] += 1
    return picked


# Map pixels kept between a HUD group and a spot's stone rim, a rally point, a gate (the game's check uses the
# same); the compiler keeps a little more.
SPOT_HUD_PAD, RALLY_HUD_PAD, GATE_HUD_PAD = 50.0, 24.0, 54.0


def rally_of(s, roads):
    """A spot's rally point: a little off the nearest road's centre line towards the spot, still well on it."""
    best = min(roads, key=lambda r: nearest_on(s, r)[1])
    q, d = nearest_on(s, best)
    return (q[0] + (s[0] - q[0]) / max(d, 1) * 12, q[1] + (s[1] - q[1]) / max(d, 1) * 12)


def clear_of_hud(c, roads):
    return not under_hud(c, SPOT_HUD_PAD) and not under_hud(rally_of(c, roads), RALLY_HUD_PAD)


# A road that leaves through a side or the top would have its gate beyond a 4:3 screen: it ends CUT map pixels
# inside that edge instead, bending by a quarter turn of radius BEND into a last straight of TAIL map pixels, so
# that its gate (40 before the end) faces up or down the screen and hides the enemies that reach the end.
CUT, BEND, TAIL = 120.0, 50.0, 70.0
GATE_SIDE, GATE_TOP, GATE_BOTTOM = 56.0, 76.0, 2.0


def gate_of(line):
    """Where the battle puts the gate door: 40 map pixels before the first point of the line's second half
    outside the field (x -60 to 1084, y -20 to 790), or before the line's end."""
    total = sum(math.dist(a, b) for a, b in zip(line, line[1:]))
    acc, g = 0.0, total
    for i, p in enumerate(line):
        if i:
            acc += math.dist(line[i - 1], p)
        if acc > total * 0.5 and (p[0] < -60 or p[0] > 1084 or p[1] < -20 or p[1] > 790):
            g = acc
            break
    return point_along(line, line[0], max(g - 40.0, 0.0)) if g > 40 else line[0]


def gate_ok(p):
    x0, y0, x1, y1 = VIEW_43
    inside = x0 + GATE_SIDE <= p[0] <= x1 - GATE_SIDE and y0 + GATE_BOTTOM <= p[1] <= y1 - GATE_TOP
    return inside and not under_hud(p, GATE_HUD_PAD)


def end_in_view(line):
    """The road as it is when its gate shows on a 4:3 screen clear of the HUD (a road out through the bottom),
    else cut inside the view and bent up or down the screen into its gate; with the index where its own tail
    begins (len(line) when it keeps its end)."""
    if gate_ok(gate_of(line)):
        return line, len(line)
    x0, y0, x1, y1 = VIEW_43
    box = (x0 + CUT, y0 + CUT, x1 - CUT, y1 - CUT)
    inside_box = lambda p: box[0] <= p[0] <= box[2] and box[1] <= p[1] <= box[3]
    # The last place where the line leaves the box.
    for k in range(len(line) - 1, 0, -1):
        a, b = line[k - 1], line[k]
        if inside_box(a) and not inside_box(b):
            lo, hi = a, b
            for _ in range(30):
                m = ((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2)
                lo, hi = (m, hi) if inside_box(m) else (lo, m)
            break
    else:
        return line, len(line)
    head = line[:k] + [lo]
    dx, dy = b[0] - a[0], b[1] - a[1]
    n = math.hypot(dx, dy) or 1.0
    d = (dx / n, dy / n)
    for up in (1.0, -1.0):
        if abs(d[1]) > 0.7:  # already heading up or down: straight on into the gate
            d_up = (0.0, math.copysign(1.0, d[1]))
            tail = [(lo[0] + d_up[0] * t, lo[1] + d_up[1] * t) for t in (20.0, 40.0, 60.0)]
        else:
            u = (0.0, up)
            arc = [(lo[0] + BEND * (math.sin(t) * d[0] + (1 - math.cos(t)) * u[0]),
                    lo[1] + BEND * (math.sin(t) * d[1] + (1 - math.cos(t)) * u[1]))
                   for t in (math.pi / 2 * i / 6 for i in range(1, 7))]
            end = arc[-1]
            tail = arc + [(end[0], end[1] + up * TAIL / 2), (end[0], end[1] + up * TAIL)]
        out = head + [(round(x, 1), round(y, 1)) for x, y in tail]
        if gate_ok(gate_of(out)):
            return out, len(head) - 1
    raise SystemExit(f"levels: no place for the gate of the road ending near {line[-1]}: move its end")


def shared_tails(cut):
    """Roads that meet before their end come out of the smoothing a pixel or two apart: one that is cut near
    where an earlier one was takes that road's tail, so both end in the same gate rather than in two doors side
    by side."""
    out = []
    for i, (line, k) in enumerate(cut):
        for other, ko in cut[:i]:
            if k < len(line) and ko < len(other) and math.dist(line[k], other[ko]) < 30:
                line = line[:k] + other[ko:]
                break
        out.append(line)
    return out


def first_roads_where_towers_go(roads, spots, reach=165.0, top=4):
    """The roads in the order the waves should open them: the autopilot builds first on the spots that reach
    the most road points, so the road that those spots reach most is road 1 (its first waves come there)."""
    cover = lambda s, r: sum(1 for p in r if math.dist(s, p) < reach)
    ranked = sorted(spots, key=lambda s: -sum(cover(s, r) for r in roads))[:top]
    return sorted(roads, key=lambda r: -sum(cover(s, r) for s in ranked))


# The widest screen shape (21:9) sees map x from about -400 to 1420: an entry from the side starts past that, so
# enemies walk in from off screen there too. Exits keep their ends (an enemy that leaves costs lives at once).
WIDE_X0, WIDE_X1 = -480.0, 1504.0


def extend_entry(line):
    """A road entering from the left or right side, run back straight along its first leg to the wide view's
    edge."""
    (x0, y0), (x1, y1) = line[0], line[1]
    if WIDE_X0 < x0 < 0:
        edge = WIDE_X0
    elif 1024 < x0 < WIDE_X1:
        edge = WIDE_X1
    else:
        return line
    if abs(x0 - x1) < 1e-6 or (edge - x0) * (x0 - x1) <= 0:
        return line
    t = (edge - x0) / (x0 - x1)
    return [(round(edge, 1), round(y0 + (y0 - y1) * t, 1))] + line


def crossing(line, entering):
    """Where the polyline crosses the field's edge (first entry, or last exit)."""
    seq = list(zip(line, line[1:]))
    if not entering:
        seq = [(b, a) for a, b in reversed(seq)]
    for a, b in seq:
        if not inside(a) and inside(b):
            lo, hi = a, b
            for _ in range(30):
                m = ((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2)
                if inside(m):
                    hi = m
                else:
                    lo = m
            return hi
    return line[0] if entering else line[-1]


def point_along(line, start, dist_in):
    """The point `dist_in` further along the polyline from `start` (which lies on it), towards its end."""
    q, _ = nearest_on(start, line)
    # find the segment holding q
    acc_started = False
    left = dist_in
    for a, b in zip(line, line[1:]):
        if not acc_started:
            if dist_to_polyline(q, [a, b]) < 1e-6:
                acc_started = True
                a = q
            else:
                continue
        d = math.dist(a, b)
        if d >= left and d > 0:
            t = left / d
            return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        left -= d
    return line[-1]


def parse_spawn(text, scale=1.0):
    m = SPAWN.match(text.replace(" ", ""))
    if not m:
        raise SystemExit(f"levels: bad spawn notation {text!r} (expected creep*count/interval+next[|alt][@sub])")
    creep, n, interval, nxt, alt, sub = m.groups()
    n = int(n) if int(n) <= 1 else max(1, round(int(n) * scale))
    d = {"creep": creep, "max": n, "interval": float(interval), "next": float(nxt),
         "sub": int(sub) if sub else 0, "fixed": bool(sub)}
    if alt:
        d["alt"] = alt
    return d


def compile_level(i, src):
    spacing = src.get("lane_spacing", 18.0)
    roads = shared_tails([end_in_view(resample(smooth([tuple(map(float, p)) for p in r]))) for r in src["roads"]])
    spots = src.get("spots") or auto_spots(roads, src.get("spot_count", 10))
    roads = first_roads_where_towers_go(roads, spots)
    roads = [extend_entry(r) for r in roads]
    paths = []
    for r in roads:
        centre = [[round(x, 1), round(y, 1)] for x, y in r]
        paths.append([offset_line(centre, spacing), centre, offset_line(centre, -spacing)])
    holders = []
    for k, s in enumerate(spots, 1):
        s = (float(s[0]), float(s[1]))
        rx, ry = rally_of(s, roads)
        h = {"id": str(k), "x": round(s[0], 1), "y": round(s[1], 1), "rx": round(rx, 1), "ry": round(ry, 1)}
        if str(k) in src.get("prebuilt", {}):
            h["prebuilt"] = src["prebuilt"][str(k)]
        holders.append(h)
    flags = []
    for pi, r in enumerate(roads, 1):
        e = crossing(r, True)
        f = point_along(r, e, 45.0)
        # One flag per entry: roads that share an entry share its flag.
        if not any(fl["path"] != pi and math.dist((fl["x"], fl["y"]), f) < 40 for fl in flags):
            flags.append({"x": round(f[0], 1), "y": round(f[1], 1), "path": pi})
        else:
            flags.append({"x": round(f[0], 1), "y": round(f[1], 1), "path": pi})
    exits = []
    for r in roads:
        x = crossing(r, False)
        if not any(math.dist((e["x"], e["y"]), x) < 60 for e in exits):
            exits.append({"x": round(x[0], 1), "y": round(x[1], 1)})
    # `scale` thins or thickens every entry of more than one enemy (single bosses stay single).
    scale = SCALE.get(i, src.get("scale", 1.0))
    groups = []
    for gi, g in enumerate(src["groups"]):
        interval, waves = g
        grp = {"interval": float(interval), "waves": []}
        for w in waves:
            path, delay, spawns = w
            grp["waves"].append({"path": path, "delay": float(delay), "spawns": [parse_spawn(s, scale) for s in spawns]})
        groups.append(grp)
    lv = {"id": i, "theme": src["theme"], "cash": CASH.get(i, src["cash"]), "lives": src.get("lives", 20)}
    if src.get("locked"):
        lv["locked"] = src["locked"]
    if src.get("locked_spells"):
        lv["locked_spells"] = src["locked_spells"]
    lv["holders"] = holders
    # Allies stand on the road: a designer's point is moved to the nearest road centre.
    allies = []
    for t, x, y in src.get("allies", []):
        q = min((nearest_on((x, y), r) for r in roads), key=lambda qd: qd[1])[0]
        allies.append({"type": t, "x": round(q[0], 1), "y": round(q[1], 1)})
    lv["allies"] = allies
    lv["paths"] = paths
    lv["groups"] = groups
    lv["exits"] = exits
    lv["flags"] = flags
    return lv


# Tuning runs override a level's scale and cash without touching the sources: PW_SCALE="3=0.8,4=1.1",
# PW_CASH="3=350", and write into another data folder with PW_OUT=/tmp/pack (it gets data/levels/...).
def _overrides(name, conv):
    return {int(k): conv(v) for k, v in (kv.split("=") for kv in os.environ.get(name, "").split(",") if kv)}


SCALE = _overrides("PW_SCALE", float)
CASH = _overrides("PW_CASH", int)


def main():
    from campaign import LEVELS
    out = os.environ.get("PW_OUT", ROOT)
    os.makedirs(os.path.join(out, "data", "levels"), exist_ok=True)
    index = []
    for i, src in enumerate(LEVELS, 1):
        lv = compile_level(i, src)
        with open(os.path.join(out, "data", "levels", "level%02d.json" % i), "w", encoding="utf-8") as f:
            json.dump(lv, f, ensure_ascii=False, separators=(",", ":"))
            f.write("\n")
        index.append({"name": src["name"], "groups": len(lv["groups"]), "paths": len(lv["paths"]),
                      "holders": len(lv["holders"]), "cash": lv["cash"]})
        print(f"level{i:02d}: {len(lv['paths'])} roads, {len(lv['holders'])} spots, {len(lv['groups'])} groups")
    with open(os.path.join(out, "data", "levels.json"), "w", encoding="utf-8") as f:
        json.dump(index, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()

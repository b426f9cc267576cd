#!/usr/bin/env python3
"""The battle HUD's groups on the field, as src/game/data/hud_zones.cpp has them (keep the two in step; the
game's --validate is the judge, and the data test runs it over the shipped levels).

Each group stands at a corner of the screen, in logical pixels; the screen shapes the levels are laid out for
turn them into map-pixel rectangles (x right, y up)."""

RING_LABEL_FONT, LABEL_MIN_PX = 24.0, 16.0
SCALE_FLOOR = LABEL_MIN_PX / RING_LABEL_FONT
FLOOR_CANVAS = (1280.0, 720.0)
BASE = (1920.0, 1080.0)
VIEW_H_PX, LOOK = 768.0, (512.0, 370.56)

# id, name, corner (left?, top?), inset from the corner's edges, size
GROUPS = [
    ("plate", "lives and gold plate", (True, True), (22, 18), (640, 76)),
    ("pause_speed", "pause and speed buttons", (False, True), (24, 18), (236, 100)),
    ("hero_spells", "hero and spell buttons", (True, False), (26, 18), (428, 154)),
    ("bonus_gold", "bonus gold button", (False, False), (20, 46), (210, 84)),
]
SHAPES = [("16:9", (1920, 1080)), ("4:3", (1024, 768)), ("21:9", (2560, 1080))]


def ui_scale(px):
    fit = min(px[0] / BASE[0], px[1] / BASE[1])
    floor = min(SCALE_FLOOR, px[0] / FLOOR_CANVAS[0], px[1] / FLOOR_CANVAS[1])
    return max(1e-3, fit, floor)


def screen_to_map(sp, px):
    k = VIEW_H_PX / px[1]
    return (LOOK[0] + (sp[0] - px[0] * 0.5) * k, LOOK[1] + (px[1] * 0.5 - sp[1]) * k)


def field_view(px):
    (x0, y0), (x1, y1) = screen_to_map((0, px[1]), px), screen_to_map((px[0], 0), px)
    return x0, y0, x1, y1


def on_field(group, px):
    _, _, (left, top), inset, size = group
    s = ui_scale(px)
    cw, ch = px[0] / s, px[1] / s
    x0 = inset[0] if left else cw - inset[0] - size[0]
    y0 = inset[1] if top else ch - inset[1] - size[1]
    (ax, ay), (bx, by) = screen_to_map((x0 * s, (y0 + size[1]) * s), px), screen_to_map(((x0 + size[0]) * s, y0 * s), px)
    return ax, ay, bx, by


ZONES = [(g[1], name, on_field(g, px)) for g in GROUPS for name, px in SHAPES]


def under_hud(p, pad):
    """The first group (and shape) that covers map point p with a margin of pad map pixels, or None."""
    for gname, shape, (x0, y0, x1, y1) in ZONES:
        if x0 - pad < p[0] < x1 + pad and y0 - pad < p[1] < y1 + pad:
            return f"{gname} at {shape}"
    return None


VIEW_43 = field_view((1024, 768))

#!/usr/bin/env python3
"""Level helpers: turn a road's centre line into three side-by-side sub-lanes (map pixels)."""
import math

def offset_line(pts, d):
    """The polyline moved sideways by d map pixels (positive: to the left of the walking direction)."""
    out = []
    n = len(pts)
    for i in range(n):
        if i == 0:
            dx, dy = pts[1][0] - pts[0][0], pts[1][1] - pts[0][1]
        elif i == n - 1:
            dx, dy = pts[-1][0] - pts[-2][0], pts[-1][1] - pts[-2][1]
        else:
            ax, ay = pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]
            bx, by = pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]
            la, lb = math.hypot(ax, ay) or 1, math.hypot(bx, by) or 1
            dx, dy = ax / la + bx / lb, ay / la + by / lb
        l = math.hypot(dx, dy) or 1
        nx, ny = -dy / l, dx / l
        # Keep the lane width on bends: lengthen the miter, within reason.
        k = 1.0
        if 0 < i < n - 1:
            ax, ay = pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]
            la = math.hypot(ax, ay) or 1
            c = (nx * -ay / la + ny * ax / la)
            k = min(1.0 / max(c, 0.5), 2.0)
        out.append([round(pts[i][0] + nx * d * k, 1), round(pts[i][1] + ny * d * k, 1)])
    return out

def path(centre, spread=18.0):
    """Three sub-lanes: left, centre (index 1, the painted road), right."""
    return [offset_line(centre, spread), [[float(x), float(y)] for x, y in centre], offset_line(centre, -spread)]

#!/usr/bin/env python3
"""Pathwarden sound effects, synthesised from scratch.

Every sound is built from oscillators, noise, filters and envelopes below,
levelled to a common loudness, limited to a -1 dBFS peak, faded at both ends
and written as WAV; build.sh turns the WAVs into Ogg Vorbis.

Only the standard library is used so anyone can regenerate the set.
Usage: synth.py OUT_DIR [name ...]
       synth.py --measure FILE ...   (loudness of finished files)
"""

import math
import os
import random
import struct
import sys
import wave

SR = 44100
TAU = 2.0 * math.pi

PEAK_DB = -1.0
# Loudest 300 ms window, K-weighted; one figure for every sound so they sit
# together in the mix. Jingles (win, lose, wave, boss) get the same target.
TARGET_LU = -11.5


# ---------------------------------------------------------------- helpers

def n_of(sec):
    return max(1, int(round(sec * SR)))


def silence(sec):
    return [0.0] * n_of(sec)


def mix_into(dst, src, at=0.0, gain=1.0):
    """Add src into dst starting at `at` seconds, growing dst if needed."""
    o = int(round(at * SR))
    need = o + len(src)
    if need > len(dst):
        dst.extend([0.0] * (need - len(dst)))
    for i, v in enumerate(src):
        dst[o + i] += v * gain
    return dst


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def scale(a, g):
    return [x * g for x in a]


def db(x):
    return 20.0 * math.log10(max(x, 1e-12))


def undb(d):
    return 10.0 ** (d / 20.0)


def midi(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


# ------------------------------------------------------------ envelopes

def env_exp(sec, decay, attack=0.002):
    """Fast linear attack, exponential decay with time constant `decay`.

    The last few ms taper to zero so a note cut short does not click."""
    n = n_of(sec)
    na = max(1, int(attack * SR))
    nt = min(n // 2, int(0.008 * SR))
    out = []
    for i in range(n):
        t = i / SR
        a = min(1.0, i / na)
        if i >= n - nt:
            a *= 0.5 - 0.5 * math.cos(math.pi * (n - 1 - i) / nt)
        out.append(a * math.exp(-max(0.0, t - attack) / decay))
    return out


def env_adsr(sec, a, d, s, r):
    """Attack/decay/sustain, release ending exactly at `sec`."""
    n = n_of(sec)
    rel_start = sec - r
    out = []
    for i in range(n):
        t = i / SR
        if t < a:
            v = t / a
        elif t < a + d:
            v = 1.0 - (1.0 - s) * (t - a) / d
        else:
            v = s
        if t > rel_start:
            v *= max(0.0, 1.0 - (t - rel_start) / r)
        out.append(v)
    return out


def ramp(sec, v0, v1, curve=1.0):
    n = n_of(sec)
    return [v0 + (v1 - v0) * ((i / max(1, n - 1)) ** curve) for i in range(n)]


def ramp_exp(sec, f0, f1):
    """Exponential glide, natural for pitch."""
    n = n_of(sec)
    r = math.log(f1 / f0)
    return [f0 * math.exp(r * i / max(1, n - 1)) for i in range(n)]


# ---------------------------------------------------------- oscillators

def _freqs(freq, n):
    return freq if isinstance(freq, list) else [freq] * n


def osc(kind, freq, sec, phase=0.0, harmonics=24):
    """Band-limited-ish oscillators by summing harmonics under Nyquist."""
    n = n_of(sec)
    fs = _freqs(freq, n)
    out = []
    ph = phase
    for i in range(n):
        f = fs[i]
        if kind == "sine":
            v = math.sin(ph)
        else:
            v = 0.0
            kmax = min(harmonics, int((SR * 0.45) / max(f, 1.0)))
            if kind == "saw":
                for k in range(1, kmax + 1):
                    v += math.sin(k * ph) / k
                v *= 0.55
            elif kind == "square":
                for k in range(1, kmax + 1, 2):
                    v += math.sin(k * ph) / k
                v *= 0.8
            elif kind == "tri":
                sgn = 1.0
                for k in range(1, kmax + 1, 2):
                    v += sgn * math.sin(k * ph) / (k * k)
                    sgn = -sgn
                v *= 0.81
        out.append(v)
        ph += TAU * f / SR
    return out


def fm(carrier, ratio, index, sec, index_env=None):
    """Two-operator FM: bells, chimes and glassy tones."""
    n = n_of(sec)
    fs = _freqs(carrier, n)
    out = []
    pc = pm = 0.0
    for i in range(n):
        f = fs[i]
        ix = index * (index_env[i] if index_env else 1.0)
        out.append(math.sin(pc + ix * math.sin(pm)))
        pc += TAU * f / SR
        pm += TAU * f * ratio / SR
    return out


def bell(freq, sec, decay, partials=((1.0, 1.0), (2.76, 0.5), (5.4, 0.25), (8.93, 0.12))):
    """Inharmonic struck partials; higher ones die faster."""
    out = [0.0] * n_of(sec)
    for ratio, amp in partials:
        f = freq * ratio
        if f > SR * 0.45:
            continue
        e = env_exp(sec, decay / (ratio ** 0.6), attack=0.001)
        tone = osc("sine", f, sec, phase=ratio)
        for i in range(len(out)):
            out[i] += tone[i] * e[i] * amp
    return out


def noise(sec, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n_of(sec))]


def pluck(freq, sec, rng, damping=0.996, bright=0.5):
    """Karplus-Strong string: a bow string or a plucked wire."""
    period = max(2, int(SR / freq))
    buf = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    out = []
    idx = 0
    for _ in range(n_of(sec)):
        a = buf[idx]
        b = buf[(idx + 1) % period]
        v = damping * (bright * a + (1.0 - bright) * b)
        out.append(a)
        buf[idx] = v
        idx = (idx + 1) % period
    return out


# -------------------------------------------------------------- filters

def onepole_lp(x, cutoff):
    n = len(x)
    cs = _freqs(cutoff, n)
    y = 0.0
    out = []
    for i in range(n):
        a = 1.0 - math.exp(-TAU * cs[i] / SR)
        y += a * (x[i] - y)
        out.append(y)
    return out


def onepole_hp(x, cutoff):
    lp = onepole_lp(x, cutoff)
    return [a - b for a, b in zip(x, lp)]


def svf(x, cutoff, q=0.7, mode="lp"):
    """Chamberlin state-variable filter; cutoff may glide per sample."""
    n = len(x)
    cs = _freqs(cutoff, n)
    low = band = 0.0
    damp = 1.0 / q
    out = []
    for i in range(n):
        f = 2.0 * math.sin(math.pi * min(cs[i], SR * 0.16) / SR)
        # two passes per sample keep it stable at higher cutoffs
        for _ in range(2):
            low += 0.5 * f * band
            high = x[i] - low - damp * band
            band += 0.5 * f * high
        if mode == "lp":
            out.append(low)
        elif mode == "bp":
            out.append(band)
        else:
            out.append(high)
    return out


def biquad(x, b, a):
    b0, b1, b2 = (v / a[0] for v in b)
    a1, a2 = a[1] / a[0], a[2] / a[0]
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for v in x:
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, y
        out.append(y)
    return out


def highpass(x, f0, q=0.707):
    w = TAU * f0 / SR
    al = math.sin(w) / (2 * q)
    c = math.cos(w)
    return biquad(x, ((1 + c) / 2, -(1 + c), (1 + c) / 2), (1 + al, -2 * c, 1 - al))


def drive(x, amount):
    """Soft saturation for grit; normalised so small signals keep their level."""
    k = math.tanh(amount)
    return [math.tanh(v * amount) / k for v in x]


def reverb(x, wet=0.25, room=0.8, tail=0.6):
    """Small Schroeder room so horns and fanfares are not bone-dry."""
    y = x + [0.0] * n_of(tail)
    n = len(y)
    combs = (1557, 1617, 1491, 1422)
    acc = [0.0] * n
    for d in combs:
        buf = [0.0] * d
        j = 0
        lp = 0.0
        for i in range(n):
            o = buf[j]
            lp = o * 0.7 + lp * 0.3
            buf[j] = y[i] + lp * room
            acc[i] += o
            j = (j + 1) % d
    for d in (225, 556):
        buf = [0.0] * d
        j = 0
        for i in range(n):
            b = buf[j]
            v = -acc[i] + b
            buf[j] = acc[i] + b * 0.5
            acc[i] = v
            j = (j + 1) % d
    return [dry + wet * 0.25 * w for dry, w in zip(y, acc)]


# -------------------------------------------------------------- levels

def _k_weight(x):
    """ITU-R BS.1770 pre-filter (shelf + high-pass) at our sample rate."""
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    A = 10 ** (g / 40)
    w = TAU * f0 / SR
    c, s = math.cos(w), math.sin(w)
    al = s / (2 * q)
    sa = 2 * math.sqrt(A) * al
    y = biquad(x,
               (A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c),
                A * ((A + 1) + (A - 1) * c - sa)),
               ((A + 1) - (A - 1) * c + sa, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa))
    return highpass(y, 38.13547087602444, 0.5003270373238773)


def loudness(x, window=0.3):
    """Loudest window of K-weighted power, in LUFS-like units."""
    k = _k_weight(x)
    sq = [v * v for v in k]
    w = n_of(window)
    if len(sq) < w:
        sq += [0.0] * (w - len(sq))
    run = sum(sq[:w])
    best = run
    for i in range(w, len(sq)):
        run += sq[i] - sq[i - w]
        if run > best:
            best = run
    return -0.691 + 10 * math.log10(max(best / w, 1e-12))


def limit(x, ceiling):
    """Soft knee above 60 % of the ceiling; never exceeds it."""
    knee = 0.6 * ceiling
    room = ceiling - knee
    out = []
    for v in x:
        a = abs(v)
        if a > knee:
            a = knee + room * math.tanh((a - knee) / room)
            v = math.copysign(a, v)
        out.append(v)
    return out


def fade(x, fin=0.003, fout=0.012):
    n = len(x)
    ni, no = max(1, int(fin * SR)), max(1, int(fout * SR))
    y = list(x)
    for i in range(min(ni, n)):
        y[i] *= 0.5 - 0.5 * math.cos(math.pi * i / ni)
    for i in range(min(no, n)):
        y[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / no)
    return y


def trim_tail(x, floor_db=-60.0, keep=0.02):
    """Cut the inaudible end of a decay so files stay short."""
    thr = undb(floor_db) * max(abs(v) for v in x)
    last = len(x) - 1
    while last > 0 and abs(x[last]) < thr:
        last -= 1
    return x[:min(len(x), last + n_of(keep))]


def finish(x):
    x = highpass(x, 25.0)  # no DC or sub-rumble the speakers can't play
    x = trim_tail(x)
    peak = max(abs(v) for v in x) or 1.0
    x = scale(x, undb(PEAK_DB) / peak)
    ceiling = undb(PEAK_DB - 0.3)  # leave room for the encoder's overshoot
    gain = 1.0
    for _ in range(6):
        y = limit(scale(x, gain), ceiling)
        err = TARGET_LU - loudness(y)
        if abs(err) < 0.2:
            break
        gain *= undb(err)
    y = limit(scale(x, gain), ceiling)
    return fade(y)


# -------------------------------------------------------------- sounds

def snd_arrow(rng):
    # bow string twang with a quick swish of the arrow leaving
    d = 0.42
    s = pluck(165.0, d, rng, damping=0.997, bright=0.5)
    s = mul(s, env_exp(d, 0.12, attack=0.001))
    body = onepole_lp(onepole_lp(s, 1800.0), 2600.0)
    # the string's woody "thock" against the bow limb
    thock = osc("sine", ramp_exp(0.08, 420.0, 180.0), 0.08)
    thock = mul(thock, env_exp(0.08, 0.015, attack=0.0005))
    sw = onepole_lp(noise(0.2, rng), 5000.0)
    sw = svf(sw, ramp_exp(0.2, 3000.0, 700.0), q=3.0, mode="bp")
    sw = mul(sw, env_adsr(0.2, 0.02, 0.05, 0.5, 0.13))
    out = scale(body, 1.2)
    mix_into(out, thock, 0.0, 0.7)
    mix_into(out, sw, 0.015, 0.7)
    return out


def snd_boom(rng):
    # deep thump: falling sine body, low noise crunch
    d = 0.8
    body = osc("sine", ramp_exp(d, 130.0, 38.0), d)
    body = mul(body, env_exp(d, 0.22, attack=0.002))
    crunch = onepole_lp(noise(d, rng), ramp_exp(d, 1800.0, 200.0))
    crunch = mul(crunch, env_exp(d, 0.09, attack=0.001))
    out = [b + 0.9 * c for b, c in zip(body, crunch)]
    return drive(out, 1.8)


def snd_boss(rng):
    # menace: low detuned brass with a tritone and a timpani strike
    d = 1.8
    out = silence(d)
    for m, det in ((33, 1.0), (33, 1.006), (39, 0.997), (45, 1.003)):
        f = midi(m) * det
        tone = osc("saw", ramp(d, f * 0.97, f), d)
        tone = svf(tone, ramp(d, 300.0, 1400.0, 0.5), q=1.2)
        mix_into(out, tone, 0.0, 0.35)
    out = mul(out, env_adsr(d, 0.2, 0.35, 0.75, 0.8))
    timp = osc("sine", ramp_exp(1.0, 90.0, 55.0), 1.0)
    timp = mul(timp, env_exp(1.0, 0.3))
    hit = onepole_lp(noise(0.2, rng), 900.0)
    hit = mul(hit, env_exp(0.2, 0.04))
    mix_into(out, timp, 0.0, 1.2)
    mix_into(out, hit, 0.0, 0.8)
    return reverb(drive(out, 1.4), wet=0.3, tail=0.4)


def snd_build(rng):
    # two hammer knocks on wood, then a settling clunk
    out = silence(0.7)
    for t, f, g in ((0.0, 520.0, 1.0), (0.17, 610.0, 0.9), (0.36, 340.0, 1.1)):
        n = noise(0.12, rng)
        knock = svf(n, f, q=6.0, mode="bp")
        knock = mul(knock, env_exp(0.12, 0.025, attack=0.0005))
        thud = osc("sine", ramp_exp(0.12, f * 0.4, f * 0.25), 0.12)
        thud = mul(thud, env_exp(0.12, 0.03))
        mix_into(out, knock, t, 2.0 * g)
        mix_into(out, thud, t, 0.7 * g)
    return out


def snd_coin(rng):
    # bright two-note chime
    out = silence(0.6)
    a = bell(midi(83), 0.15, 0.08, partials=((1.0, 1.0), (2.0, 0.35), (3.0, 0.15), (4.2, 0.1)))
    b = bell(midi(88), 0.55, 0.18, partials=((1.0, 1.0), (2.0, 0.35), (3.0, 0.15), (4.2, 0.1)))
    mix_into(out, a, 0.0)
    mix_into(out, b, 0.07)
    return out


def snd_hit(rng):
    # a life lost: dull punch and a short drooping buzz
    d = 0.4
    buzz = osc("square", ramp_exp(d, 330.0, 150.0), d, harmonics=12)
    buzz = onepole_lp(buzz, 1800.0)
    buzz = mul(buzz, env_exp(d, 0.12, attack=0.003))
    thud = osc("sine", ramp_exp(0.2, 160.0, 60.0), 0.2)
    thud = mul(thud, env_exp(0.2, 0.05))
    out = scale(buzz, 0.6)
    mix_into(out, thud, 0.0, 1.0)
    return out


def snd_kill(rng):
    # soft pop and puff as a foe goes down
    d = 0.32
    puff = svf(onepole_lp(noise(d, rng), 4000.0), ramp_exp(d, 2200.0, 350.0), q=1.5, mode="bp")
    puff = mul(puff, env_exp(d, 0.07, attack=0.001))
    pop = osc("sine", ramp_exp(0.12, 700.0, 180.0), 0.12)
    pop = mul(pop, env_exp(0.12, 0.035, attack=0.001))
    out = scale(puff, 1.4)
    mix_into(out, pop, 0.0, 0.8)
    return out


def snd_levelup(rng):
    # rising sparkling arpeggio
    out = silence(0.8)
    notes = (72, 76, 79, 84, 88)
    for i, m in enumerate(notes):
        t = i * 0.07
        length = 0.75 - t
        b = bell(midi(m), length, 0.25 if i == len(notes) - 1 else 0.12,
                 partials=((1.0, 1.0), (2.0, 0.3), (3.01, 0.12)))
        mix_into(out, b, t, 0.7)
    sh = svf(noise(0.7, rng), 7000.0, q=3.0, mode="bp")
    sh = mul(sh, env_adsr(0.7, 0.25, 0.2, 0.3, 0.25))
    mix_into(out, sh, 0.0, 0.15)
    return reverb(out, wet=0.25, tail=0.12)


def snd_lose(rng):
    # a falling, drooping motif on a muted horn
    out = silence(2.2)
    notes = ((67, 0.0, 0.36), (66, 0.38, 0.36), (65, 0.76, 0.36), (64, 1.14, 1.05))
    for m, t, length in notes:
        f = midi(m - 12)
        if length > 1.0:
            fr = [f * (1.0 - 0.06 * max(0.0, (i / SR) - 0.3) / 0.9) for i in range(n_of(length))]
            vib = [1.0 + 0.012 * math.sin(TAU * 5.0 * i / SR) for i in range(n_of(length))]
            fr = [a * b for a, b in zip(fr, vib)]
        else:
            fr = f
        tone = osc("saw", fr, length)
        tone = svf(tone, 900.0, q=1.1)
        tone = mul(tone, env_adsr(length, 0.04, 0.1, 0.8, 0.2 if length < 1 else 0.7))
        mix_into(out, tone, t, 0.8)
    return reverb(out, wet=0.3, tail=0.4)


def snd_magic(rng):
    # glassy shimmer rising, with twinkles
    d = 0.5
    f = ramp_exp(d, 600.0, 1400.0)
    tone = fm(f, 1.5, 2.5, d, index_env=ramp(d, 1.0, 0.2))
    tone = mul(tone, env_adsr(d, 0.03, 0.1, 0.6, 0.3))
    out = scale(tone, 0.6)
    for k in range(7):
        t = rng.uniform(0.0, 0.35)
        p = bell(rng.uniform(2500.0, 5200.0), 0.14, 0.035, partials=((1.0, 1.0), (2.4, 0.3)))
        mix_into(out, p, t, 0.35)
    wh = svf(noise(d, rng), ramp_exp(d, 1500.0, 6000.0), q=2.5, mode="bp")
    wh = mul(wh, env_adsr(d, 0.05, 0.1, 0.5, 0.3))
    mix_into(out, wh, 0.0, 0.5)
    return out


def snd_meteor(rng):
    # heavy crash: sharp crack, big low body, crackling embers
    d = 0.95
    crack = highpass(noise(0.15, rng), 1200.0)
    crack = mul(crack, env_exp(0.15, 0.025, attack=0.0005))
    body = osc("sine", ramp_exp(d, 95.0, 30.0), d)
    body = mul(body, env_exp(d, 0.3))
    rumble = onepole_lp(noise(d, rng), ramp_exp(d, 900.0, 120.0))
    rumble = mul(rumble, env_exp(d, 0.25))
    out = scale(body, 1.0)
    mix_into(out, rumble, 0.0, 1.6)
    mix_into(out, crack, 0.0, 0.9)
    embers = silence(d)
    for _ in range(22):
        t = rng.uniform(0.08, 0.75)
        c = highpass(noise(0.01, rng), 2500.0)
        c = mul(c, env_exp(0.01, 0.002))
        mix_into(embers, c, t, rng.uniform(0.2, 0.5))
    mix_into(out, embers, 0.0, 1.0)
    return drive(out, 1.6)


def snd_sell(rng):
    # a handful of coins dropping into a purse
    out = silence(0.6)
    t = 0.0
    for i, m in enumerate((91, 86, 89, 84)):
        c = bell(midi(m) * rng.uniform(0.99, 1.01), 0.25, 0.05,
                 partials=((1.0, 1.0), (1.5, 0.5), (2.7, 0.3), (4.1, 0.15)))
        mix_into(out, c, t, 0.8 - 0.1 * i)
        t += rng.uniform(0.06, 0.09)
    thump = onepole_lp(noise(0.08, rng), 600.0)
    thump = mul(thump, env_exp(0.08, 0.02))
    mix_into(out, thump, t, 0.8)
    return out


def snd_shoot(rng):
    # cannon: crisp blast and a short low boom
    d = 0.6
    blast = onepole_lp(noise(d, rng), ramp_exp(d, 5000.0, 300.0))
    blast = mul(blast, env_exp(d, 0.06, attack=0.0005))
    body = osc("sine", ramp_exp(d, 110.0, 45.0), d)
    body = mul(body, env_exp(d, 0.12))
    out = scale(blast, 1.3)
    mix_into(out, body, 0.0, 1.0)
    return drive(out, 2.0)


def snd_spark(rng):
    # small electric crackle
    d = 0.3
    out = silence(d)
    for _ in range(30):
        t = rng.uniform(0.0, 0.22)
        c = highpass(noise(0.006, rng), 3000.0)
        mix_into(out, c, t, rng.uniform(0.3, 1.0))
    hum = osc("saw", 120.0, d, harmonics=30)
    hum = highpass(hum, 800.0)
    hum = mul(hum, env_exp(d, 0.08))
    mix_into(out, hum, 0.0, 0.4)
    return out


def snd_spell(rng):
    # calling down the sky: rising roar over a low chord
    d = 0.8
    roar = svf(noise(d, rng), ramp_exp(d, 300.0, 3500.0), q=1.8, mode="bp")
    roar = mul(roar, env_adsr(d, 0.4, 0.2, 0.7, 0.3))
    out = scale(roar, 1.2)
    for m in (45, 52, 57):
        tone = osc("saw", midi(m), d)
        tone = svf(tone, ramp(d, 400.0, 2200.0), q=1.0)
        tone = mul(tone, env_adsr(d, 0.3, 0.2, 0.7, 0.35))
        mix_into(out, tone, 0.0, 0.3)
    return reverb(out, wet=0.25, tail=0.12)


def snd_sword(rng):
    # blade drawn: scrape into a ringing steel "shing"
    d = 0.6
    scrape = svf(noise(0.18, rng), ramp_exp(0.18, 2500.0, 6500.0), q=4.0, mode="bp")
    scrape = mul(scrape, env_adsr(0.18, 0.08, 0.05, 0.6, 0.05))
    ring = bell(1850.0, d, 0.16, partials=((1.0, 1.0), (1.52, 0.6), (2.33, 0.45), (3.17, 0.3)))
    out = scale(scrape, 0.8)
    mix_into(out, ring, 0.12, 0.9)
    return out


def snd_wave(rng):
    # war horn: two long calls, the second a fourth higher
    out = silence(1.9)
    for m, t, length in ((50, 0.0, 0.55), (55, 0.6, 1.15)):
        f = midi(m)
        n = n_of(length)
        fr = [f * (0.94 + 0.06 * min(1.0, i / (0.06 * SR))) *
              (1.0 + 0.008 * math.sin(TAU * 5.5 * i / SR) * min(1.0, i / (0.3 * SR)))
              for i in range(n)]
        tone = osc("saw", fr, length)
        cut = env_adsr(length, 0.08, 0.15, 0.7, 0.25)
        tone = svf(tone, [300.0 + 2200.0 * c for c in cut], q=1.3)
        tone = mul(tone, env_adsr(length, 0.05, 0.1, 0.85, 0.25))
        mix_into(out, tone, t, 0.9)
    return reverb(out, wet=0.35, tail=0.5)


def snd_win(rng):
    # bright brass fanfare ending on a held major chord
    out = silence(2.2)

    def brass(m, t, length, g=0.7):
        f = midi(m)
        tone = osc("saw", f, length)
        cut = env_adsr(length, 0.04, 0.12, 0.6, 0.2)
        tone = svf(tone, [500.0 + 3000.0 * c for c in cut], q=1.2)
        tone = mul(tone, env_adsr(length, 0.02, 0.08, 0.8, min(0.2, length * 0.4)))
        mix_into(out, tone, t, g)

    brass(60, 0.0, 0.16)
    brass(64, 0.17, 0.16)
    brass(67, 0.34, 0.16)
    brass(72, 0.51, 0.34)
    brass(67, 0.86, 0.14)
    for m in (60, 64, 67, 72):
        brass(m, 1.02, 1.0, 0.45)
    return reverb(out, wet=0.3, tail=0.45)


def snd_zap(rng):
    # tesla arc: buzzing sawtooth with jittered pitch and crackle
    d = 0.42
    n = n_of(d)
    fr = []
    f = 70.0
    for i in range(n):
        if i % 220 == 0:
            f = rng.uniform(55.0, 140.0)
        fr.append(f)
    buzz = osc("saw", fr, d, harmonics=60)
    buzz = highpass(buzz, 400.0)
    buzz = mul(buzz, env_adsr(d, 0.005, 0.08, 0.5, 0.22))
    out = scale(drive(buzz, 3.0), 0.7)
    for _ in range(18):
        t = rng.uniform(0.0, 0.3)
        c = highpass(noise(0.004, rng), 4000.0)
        mix_into(out, c, t, rng.uniform(0.4, 0.9))
    return out


def snd_click(rng):
    # short woody tick for buttons
    d = 0.07
    tick = svf(onepole_lp(noise(d, rng), 5000.0), 2200.0, q=6.0, mode="bp")
    tick = mul(tick, env_exp(d, 0.008, attack=0.0005))
    tone = osc("sine", ramp_exp(d, 1400.0, 900.0), d)
    tone = mul(tone, env_exp(d, 0.012, attack=0.0005))
    return [2.0 * a + 0.6 * b for a, b in zip(tick, tone)]


SOUNDS = {
    "arrow": snd_arrow, "boom": snd_boom, "boss": snd_boss, "build": snd_build,
    "coin": snd_coin, "hit": snd_hit, "kill": snd_kill, "levelup": snd_levelup,
    "lose": snd_lose, "magic": snd_magic, "meteor": snd_meteor, "sell": snd_sell,
    "shoot": snd_shoot, "spark": snd_spark, "spell": snd_spell, "sword": snd_sword,
    "wave": snd_wave, "win": snd_win, "zap": snd_zap, "click": snd_click,
}


def write_wav(path, x):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767))) for v in x))


def measure(paths):
    """Loudness of finished files (decoded by sox), to compare against TARGET_LU."""
    import subprocess
    for p in paths:
        raw = subprocess.run(["sox", p, "-t", "f32", "-c", "1", "-r", str(SR), "-"],
                             check=True, capture_output=True).stdout
        x = list(struct.unpack("<%df" % (len(raw) // 4), raw))
        print("%-8s loudness %5.1f" % (os.path.basename(p).rsplit(".", 1)[0], loudness(x)))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "--measure":
        return measure(argv[2:])
    if len(argv) < 2:
        print(__doc__)
        return 2
    out_dir = argv[1]
    names = argv[2:] or list(SOUNDS)
    os.makedirs(out_dir, exist_ok=True)
    for name in names:
        # a fixed seed per sound: rebuilding gives the same files
        rng = random.Random(sum(ord(c) for c in name) * 7919)
        x = finish(SOUNDS[name](rng))
        write_wav(os.path.join(out_dir, name + ".wav"), x)
        print("%-8s %5.2f s  peak %5.1f dBFS  loudness %5.1f" %
              (name, len(x) / SR, db(max(abs(v) for v in x)), loudness(x)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

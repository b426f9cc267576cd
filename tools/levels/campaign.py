"""The campaign: twelve levels over three themes. Edit the road points, spots and waves here, then run
tools/levels/compile.py. Map pixels: x to the right, y up the screen; the field is 1024 x 768 and roads start
and end outside it (the compiler ends one that leaves through a side or the top inside the narrowest view; one
out through the bottom keeps its end, between the hero's buttons and the bonus gold)."""

def nm(en, vi):
    return {"en": en, "vi": vi}


def ramp(roster, n, paths, base=6, grow=1.0, interval=22, boss=None, first_path=1, spacing=1.1, extra=None, tail=2,
         crows=(0.5, 1.0)):
    """Wave groups that bring in the roster in order, spread over the paths as the level goes on.

    roster: list of (creep, weight) in order of appearance; a heavier weight means fewer of them per entry.
    """
    groups = []
    for g in range(n):
        t = g / max(n - 1, 1)
        unlocked = roster[: max(1, min(len(roster), 1 + int(t * len(roster) + 0.35)))]
        used = [first_path] if g < 2 else list(range(1, paths + 1))[: max(1, min(paths, 1 + g // 2))]
        waves = []
        for wi, p in enumerate(used):
            spawns = []
            # Newest enemy first so each group shows something new, then the common ones.
            picks = [unlocked[-1]] + ([unlocked[(g + wi) % len(unlocked)]] if len(unlocked) > 1 else [])
            for creep, weight in picks:
                count = max(1, int((base + g * grow) / weight))
                gap = round(spacing * weight ** 0.5, 2)
                spawns.append(f"{creep}*{count}/{gap}+2")
            # A longer pause after a wave's last enemy before the next countdown starts.
            spawns[-1] = spawns[-1].rsplit("+", 1)[0] + f"+{tail}"
            waves.append((p, round(wi * 1.5, 1), spawns))
        if extra and g in extra:
            waves += extra[g]
        # A lone storm crow flies ahead of the middle and the last group: harmless on casual and normal, a
        # veteran's defence rarely brings it down before it reaches the gate.
        if any(g == min(n - 1, int(c * (n - 1))) for c in crows):
            waves.append((1 + g % paths, 3.0, ["storm_crow*1/1+2"]))
        if boss and g == n - 1:
            waves.append((1, 6.0, [f"{boss}*1/1+3"]))
        groups.append((interval + (4 if g > n * 0.6 else 0), waves))
    return groups


LEVELS = [
    # 1: one road across a meadow. No artillery yet: archers, barracks and mages are enough.
    {"scale": 1.0, "name": nm("Greenhollow Road", "Đường Thung Lũng Xanh"), "theme": "grass", "cash": 260,
     "locked": ["family:artillery"],
     "roads": [[(-140, 560), (150, 570), (300, 460), (420, 300), (560, 250), (680, 330), (800, 470), (950, 440),
               (1170, 400)]],
     "spot_count": 9,
     "groups": ramp([("goblin", 1), ("wolf_small", 1.2), ("fat_orc", 2.5)], 8, 1, base=5, grow=1.0, spacing=1.5,
                    tail=10, extra={7: [(1, 8.0, ["ogre*1/1+2@2"])]})},
    # 2: two fords that meet before the gate; a shaman heals, sneaks dodge blades.
    {"scale": 1.1, "name": nm("Twin Fords", "Hai Bến Lội"), "theme": "grass", "cash": 300,
     "roads": [[(-140, 620), (180, 640), (350, 580), (440, 440), (600, 500), (760, 430), (800, 280), (940, 240), (1170, 300)],
               [(260, -140), (280, 120), (360, 260), (440, 440), (600, 500), (760, 430), (800, 280), (940, 240), (1170, 300)]],
     "spot_count": 10, "allies": [("imperial_guard", 880, 392)],
     "groups": ramp([("goblin", 1), ("mushling", 1), ("wolf_small", 1.2), ("sneak", 1.5), ("fat_orc", 2.5),
                     ("hex_shaman", 4)], 8, 2, base=6, grow=1.1, tail=5,
                    extra={6: [(2, 5.0, ["wolf_small*6/0.6+2"])], 7: [(1, 6.0, ["ogre*1/1+2@2"])]})},
    # 3: two separate roads; the first flyers; reinforcements stay at home this time.
    {"scale": 0.4, "name": nm("Stingbee Meadow", "Đồng Ong Vò Vẽ"), "theme": "grass", "cash": 480,
     "locked_spells": [False, True],
     "roads": [[(-140, 170), (220, 150), (420, 280), (620, 290), (800, 200), (1170, 150)],
               [(-140, 600), (220, 620), (420, 490), (620, 480), (800, 570), (1170, 620)]],
     "spot_count": 11,
     "groups": ramp([("goblin", 1), ("wolf_small", 1.2), ("stingbee", 4), ("prowler", 2.5), ("spikeling", 1.4),
                     ("sneak", 1.5), ("fat_orc", 2.5)], 10, 2, base=7, grow=1.1, spacing=1.6, tail=9)},
    # 4: a road that forks around the old fort; the siege warlord comes last.
    {"scale": 0.9, "name": nm("Warlord's Fork", "Ngã Ba Lãnh Chúa"), "theme": "grass", "cash": 580,
     "roads": [[(520, 920), (520, 620), (500, 500), (420, 420), (260, 410), (150, 300), (280, 160), (470, -140)],
               [(520, 920), (520, 620), (540, 500), (620, 420), (780, 410), (880, 300), (800, 150), (730, -140)]],
     "spot_count": 12, "prebuilt": {"2": "archer_2"},
     "groups": ramp([("goblin", 1), ("fat_orc", 2.5), ("tiki", 5), ("brood", 5), ("prowler", 2.5), ("stingbee", 4),
                     ("hex_shaman", 4)], 10, 2, base=7, grow=0.8, tail=7, boss="boss_siege")},
    # 5: into the snow: two roads from the east join on the frozen lake.
    {"scale": 2.0, "name": nm("Frostbite Trail", "Lối Mòn Băng Giá"), "theme": "snow", "cash": 420,
     "roads": [[(1170, 640), (860, 670), (700, 580), (560, 470), (420, 560), (240, 540), (150, 400), (260, 260),
                (140, 150), (-140, 160)],
               [(1170, 110), (900, 120), (720, 230), (640, 380), (560, 470), (420, 560), (240, 540), (150, 400),
                (260, 260), (140, 150), (-140, 160)]],
     "spot_count": 11,
     "groups": ramp([("frost_prowler", 2), ("goblin", 1), ("thornback", 5), ("void_slinger", 3), ("stingbee", 4),
                     ("spikeling", 1.4)], 10, 2, base=7, grow=1.3)},
    # 6: three valleys meet at the yeti's hollow.
    {"scale": 1.2, "name": nm("Yeti Hollow", "Hang Người Tuyết"), "theme": "snow", "cash": 480,
     "roads": [[(-140, 400), (180, 430), (380, 380), (560, 400), (720, 480), (860, 420), (900, 280), (1170, 260)],
               [(330, 920), (380, 650), (470, 500), (560, 400), (720, 480), (860, 420), (900, 280), (1170, 260)],
               [(330, -140), (380, 130), (470, 290), (560, 400), (720, 480), (860, 420), (900, 280), (1170, 260)]],
     "spot_count": 12,
     "groups": ramp([("frost_prowler", 2), ("whirlwing", 5), ("swamp_troll", 5), ("void_slinger", 3),
                     ("yeti", 8), ("thornback", 5)], 11, 3, base=7, grow=1.3)},
    # 7: two roads cross on the ice; the toad king rallies his bog kin.
    {"scale": 1.7, "name": nm("Icefang Crossing", "Giao Lộ Nanh Băng"), "theme": "snow", "cash": 520,
     "roads": [[(-140, 130), (300, 220), (520, 390), (740, 560), (1170, 650)],
               [(-140, 650), (300, 560), (520, 390), (740, 220), (1170, 130)],
               [(820, 920), (790, 680), (700, 560), (520, 390), (300, 300), (-140, 270)]],
     "spot_count": 13,
     "groups": ramp([("raptor", 2.2), ("ironjaw", 6), ("bog_hurler", 5), ("frost_prowler", 2), ("toad_king", 9),
                     ("whirlwing", 5), ("swamp_troll", 5)], 12, 3, base=8, grow=1.3)},
    # 8: the colossus walks down from the pass.
    {"scale": 1.7, "name": nm("Colossus Gate", "Cổng Người Khổng Lồ"), "theme": "snow", "cash": 600,
     "roads": [[(-140, 560), (200, 600), (420, 560), (560, 420), (720, 300), (1170, 260)],
               [(200, -140), (240, 160), (420, 270), (560, 410), (720, 300), (1170, 260)],
               [(1170, 720), (920, 680), (760, 560), (690, 420), (820, 290), (1170, 260)]],
     "spot_count": 13, "prebuilt": {"5": "mage_2"}, "allies": [("imperial_guard", 900, 268)],
     "groups": ramp([("frost_prowler", 2), ("yeti", 8), ("ironjaw", 6), ("whirlwing", 5), ("void_slinger", 3),
                     ("raptor", 2.2), ("toad_king", 9)], 12, 3, base=8, grow=1.4, boss="boss_frost")},
    # 9: the ash lands: fiends shield their kin.
    {"scale": 0.7, "name": nm("Cinder Road", "Đường Tro Tàn"), "theme": "ash", "cash": 600,
     "roads": [[(-140, 300), (200, 300), (400, 210), (650, 220), (860, 370), (960, 385), (1170, 385)],
               [(-140, 520), (220, 540), (420, 620), (650, 600), (860, 400), (960, 385), (1170, 385)],
               [(520, 920), (520, 700), (480, 500), (650, 420), (860, 385), (960, 385), (1170, 385)]],
     "spot_count": 13,
     "groups": ramp([("imp", 4), ("rubble", 2.5), ("fiend", 3.5), ("raptor", 2.2), ("phantom", 4),
                     ("magma", 10)], 12, 3, base=8, grow=1.4)},
    # 10: the warlock's spire freezes towers and calls imps.
    {"scale": 1.2, "name": nm("Warlock Spire", "Tháp Phù Thủy"), "theme": "ash", "cash": 650,
     "roads": [[(1170, 300), (850, 330), (650, 200), (420, 200), (200, 320), (-140, 340)],
               [(1170, 560), (860, 520), (640, 620), (400, 600), (200, 420), (-140, 340)],
               [(600, -140), (580, 150), (420, 300), (200, 340), (-140, 340)]],
     "spot_count": 13,
     "groups": ramp([("imp", 4), ("fiend", 3.5), ("rubble", 2.5), ("warlock", 9), ("shadow_blade", 3),
                     ("phantom", 4)], 13, 3, base=8, grow=1.4)},
    # 11: four roads through the grave fields; the dead rise.
    {"scale": 0.9, "name": nm("Grave Fields", "Cánh Đồng Mộ"), "theme": "ash", "cash": 700,
     "roads": [[(-140, 600), (300, 620), (600, 560), (820, 470), (900, 430), (1170, 430)],
               [(-140, 160), (300, 140), (600, 220), (820, 390), (900, 430), (1170, 430)],
               [(420, 920), (430, 720), (600, 570), (820, 470), (900, 430), (1170, 430)],
               [(480, -140), (500, 110), (600, 220), (820, 390), (900, 430), (1170, 430)]],
     "spot_count": 14,
     "groups": ramp([("wisp", 1), ("grave_caller", 7), ("phantom", 4), ("magma", 10), ("fiend", 3.5),
                     ("shadow_blade", 3), ("imp", 4)], 14, 4, base=9, grow=1.4)},
    # 12: the drake's maw: everything the ash lands have, and the drake itself.
    {"scale": 1.2, "name": nm("Drake's Maw", "Hàm Rồng"), "theme": "ash", "cash": 950,
     "roads": [[(-140, 384), (250, 384), (450, 300), (650, 384), (850, 470), (1170, 430)],
               [(200, 920), (260, 620), (450, 470), (650, 390), (850, 470), (1170, 430)],
               [(200, -140), (260, 140), (450, 300), (650, 380), (850, 470), (1170, 430)],
               [(900, 920), (880, 690), (850, 480), (1170, 430)]],
     "spot_count": 14, "allies": [("imperial_guard", 1000, 432)],
     "groups": ramp([("imp", 4), ("fiend", 3.5), ("magma", 10), ("warlock", 9), ("grave_caller", 7),
                     ("phantom", 4), ("shadow_blade", 3), ("whirlwing", 5)], 16, 4, base=9, grow=1.4,
                    boss="boss_drake")},
]

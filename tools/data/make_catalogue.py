#!/usr/bin/env python3
"""Writes the first version of the catalogue files (data/*.json). Designers tune the JSON by hand afterwards;
re-running this overwrites those edits, so it is kept only as the record of where the numbers started."""
import json, os, sys

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
def nm(en, vi):
    return {"en": en, "vi": vi} if vi else {"en": en}
def power(en, vi, mx, base, inc, **kw):
    d = {"name": nm(en, vi), "max": mx, "price_base": base, "price_inc": inc}; d.update(kw); return d

towers = {
 "archer_1": {"name": nm("Archer Post", ""), "family": "archer", "price": 70, "refund": 0.6, "range": 140, "cooldown": 0.8,
              "dmg": {"min": 4, "max": 6}, "next": ["archer_2"], "powers": {}},
 "archer_2": {"name": nm("Archer Tower", ""), "family": "archer", "price": 180, "refund": 0.6, "range": 150, "cooldown": 0.7,
              "dmg": {"min": 7, "max": 11}, "next": ["archer_3"], "powers": {}},
 "archer_3": {"name": nm("Marksman Tower", ""), "family": "archer", "price": 340, "refund": 0.6, "range": 165, "cooldown": 0.6,
              "dmg": {"min": 10, "max": 16}, "next": ["ranger", "musketeer"], "powers": {}},
 "ranger": {"name": nm("Ranger Hideout", ""), "family": "archer", "price": 570, "refund": 0.6, "range": 180, "cooldown": 0.45,
            "dmg": {"min": 13, "max": 20}, "next": [], "powers": {
     "poison": power("Poison Arrows", "", 3, 150, 100, dps_per_level=4, duration=3),
     "thorn": power("Wrath of the Forest", "", 3, 200, 100, radius=80, cooldown=10, count_per_level=2, secs_per_level=1, dmg_per_sec=6)}},
 "musketeer": {"name": nm("Musketeer Garrison", ""), "family": "archer", "price": 570, "refund": 0.6, "range": 210, "cooldown": 1.4,
               "dmg": {"min": 35, "max": 65}, "next": [], "powers": {
     "sniper": power("Sniper Shot", "", 3, 250, 150, range=300, cooldown=12, instakill_chance_inc=0.1, dmg_min=60, dmg_max=120, damage_factor_inc=0.3),
     "shrapnel": power("Shrapnel Shot", "", 3, 200, 150, range=200, cooldown=9, shells=4, dmg_min_inc=15, dmg_max_inc=25, radius=50)}},
 "barracks_1": {"name": nm("Militia Barracks", ""), "family": "barracks", "price": 70, "refund": 0.6, "range": 160,
                "soldiers": 3, "soldier": "militia", "rally_range": 145, "next": ["barracks_2"], "powers": {}},
 "barracks_2": {"name": nm("Footmen Barracks", ""), "family": "barracks", "price": 180, "refund": 0.6, "range": 160,
                "soldiers": 3, "soldier": "footmen", "rally_range": 145, "next": ["barracks_3"], "powers": {}},
 "barracks_3": {"name": nm("Knights Barracks", ""), "family": "barracks", "price": 340, "refund": 0.6, "range": 170,
                "soldiers": 3, "soldier": "knight", "rally_range": 150, "next": ["paladin", "barbarian"], "powers": {}},
 "paladin": {"name": nm("Holy Order", ""), "family": "barracks", "price": 570, "refund": 0.6, "range": 180,
             "soldiers": 3, "soldier": "paladin", "rally_range": 160, "next": [], "powers": {
     "healing": power("Healing Light", "", 3, 150, 100, below=0.5, cooldown=10),
     "holystrike": power("Holy Strike", "", 3, 150, 100, chance=0.15, radius=50, dmg_min_inc=15, dmg_max_inc=25),
     "shield": power("Shield of Valor", "", 3, 150, 100)}},
 "barbarian": {"name": nm("Barbarian Hall", ""), "family": "barracks", "price": 570, "refund": 0.6, "range": 180,
               "soldiers": 3, "soldier": "barbarian", "rally_range": 160, "next": [], "powers": {
     "twister": power("Whirlwind", "", 3, 200, 100, chance=0.15, chance_inc=0.05, radius=40, dmg_min=15, dmg_max=30, dmg_inc=10),
     "throwing": power("Throwing Axes", "", 3, 150, 100, range=120, range_inc=20, dmg_min=10, dmg_max=20, dmg_inc=8, cooldown=3),
     "dual": power("Double Axe", "", 3, 150, 100)}},
 "mage_1": {"name": nm("Mage Tower", ""), "family": "mage", "price": 100, "refund": 0.6, "range": 130, "cooldown": 1.5,
            "dmg": {"min": 9, "max": 17}, "next": ["mage_2"], "powers": {}},
 "mage_2": {"name": nm("Adept Tower", ""), "family": "mage", "price": 260, "refund": 0.6, "range": 140, "cooldown": 1.5,
            "dmg": {"min": 23, "max": 43}, "next": ["mage_3"], "powers": {}},
 "mage_3": {"name": nm("Wizard Tower", ""), "family": "mage", "price": 500, "refund": 0.6, "range": 150, "cooldown": 1.5,
            "dmg": {"min": 40, "max": 74}, "next": ["arcane", "sorcerer"], "powers": {}},
 "arcane": {"name": nm("Arcane Sanctum", ""), "family": "mage", "price": 800, "refund": 0.6, "range": 160, "cooldown": 2.0,
            "dmg": {"min": 76, "max": 140}, "next": [], "powers": {
     "disintegrate": power("Disintegrate", "", 3, 350, 200, cooldown_base=30, cooldown_inc=-4),
     "teleport": power("Teleport", "", 3, 250, 150, cooldown=12, max_count_base=3, max_count_inc=1, radius=50, back_nodes_max=25, back_nodes_min=15)}},
 "sorcerer": {"name": nm("Sorcerer Circle", ""), "family": "mage", "price": 800, "refund": 0.6, "range": 150, "cooldown": 1.5,
              "dmg": {"min": 42, "max": 78}, "soldier": "elemental", "rally_range": 145, "next": [], "powers": {
     "polymorph": power("Polymorph", "", 3, 300, 150, cooldown_base=20, cooldown_inc=-2, hp_factor=0.5),
     "elemental": power("Earth Golem", "", 3, 250, 150)}},
 "artillery_1": {"name": nm("Bombard", ""), "family": "artillery", "price": 125, "refund": 0.6, "range": 150, "cooldown": 3.0,
                 "dmg": {"min": 8, "max": 15, "flight": 1.0, "radius": 55}, "next": ["artillery_2"], "powers": {}},
 "artillery_2": {"name": nm("Heavy Bombard", ""), "family": "artillery", "price": 345, "refund": 0.6, "range": 155, "cooldown": 3.0,
                 "dmg": {"min": 15, "max": 30, "flight": 1.0, "radius": 58}, "next": ["artillery_3"], "powers": {}},
 "artillery_3": {"name": nm("Siege Battery", ""), "family": "artillery", "price": 665, "refund": 0.6, "range": 165, "cooldown": 3.0,
                 "dmg": {"min": 30, "max": 50, "flight": 1.0, "radius": 62}, "next": ["tesla", "bertha"], "powers": {}},
 "tesla": {"name": nm("Tesla Coil", ""), "family": "artillery", "price": 1040, "refund": 0.6, "range": 170, "cooldown": 2.2,
           "dmg": {"min": 30, "max": 60, "factor": 0.5}, "bounces": [2, 3, 4, 5], "bounce_range": 95, "next": [], "powers": {
     "bolt": power("Chain Bolt", "", 3, 250, 150),
     "overcharge": power("Overcharge", "", 3, 250, 150, radius=60, dmg_min=10, dmg_max=20, dmg_inc=10)}},
 "bertha": {"name": nm("Great Mortar", ""), "family": "artillery", "price": 1065, "refund": 0.6, "range": 180, "cooldown": 3.5,
            "dmg": {"min": 50, "max": 100, "flight": 1.4, "radius": 70}, "next": [], "powers": {
     "missile": power("Seeker Missile", "", 3, 250, 150, range_inc_factor=0.2, cooldown=10, dmg_min=100, dmg_max=160, damage_inc=60, radius=50),
     "cluster": power("Cluster Bomb", "", 3, 250, 150, cooldown=12, fragment_count_base=3, fragment_count_inc=2, dmg_min=20, dmg_max=40, radius=40)}},
}

def sol(hp, armor, lo, hi, cd=1.0, rng=20, speed=60, regen=5, respawn=10, **kw):
    d = {"hp": hp, "armor": armor, "dmg_min": lo, "dmg_max": hi, "cooldown": cd, "range": rng, "speed": speed,
         "regen": regen, "respawn": respawn}; d.update(kw); return d
soldiers = {
 "militia": sol(50, 0.0, 1, 3),
 "footmen": sol(100, 0.15, 3, 5),
 "knight": sol(150, 0.3, 6, 10),
 "paladin": sol(200, 0.4, 9, 15, armor_inc=0.15),
 "barbarian": sol(250, 0.2, 12, 18, aoe=0),
 "elemental": sol(300, 0.3, 10, 20, cd=1.2, speed=45, regen=10, respawn=15, hp_inc=100, dmg_inc=6, armor_inc=0.05, aoe=30),
 "imperial_guard": sol(200, 0.35, 8, 12, regen=8, respawn=12),
 "re_0": sol(30, 0.0, 1, 2, regen=0, duration=15),
 "re_1": sol(50, 0.05, 2, 4, regen=0, duration=18),
 "re_2": sol(70, 0.1, 3, 5, regen=0, duration=20, ranged={"range": 110, "min": 4, "max": 8, "cooldown": 1.5}),
 "re_3": sol(90, 0.15, 5, 8, regen=0, duration=22, ranged={"range": 120, "min": 6, "max": 10, "cooldown": 1.4}),
 "re_4": sol(110, 0.25, 7, 11, regen=0, duration=24),
 "re_5": sol(130, 0.3, 9, 14, regen=0, duration=25, ranged={"range": 140, "min": 10, "max": 16, "cooldown": 1.2}),
}

def en(name, look, hp, speed, gold, armor=0.0, marmor=0.0, lives=1, flying=False, **kw):
    d = {"name": nm(name, ""), "hp": hp, "armor": armor, "magic_armor": marmor, "speed": speed, "flying": flying,
         "gold": gold, "lives": lives, "look": look}; d.update(kw); return d
def melee(lo, hi, cd=1.0, t="physical"): return {"cooldown": cd, "min": lo, "max": hi, "type": t}
enemies = {
 "goblin": en("Goblin", "orc_grunt", 20, 40, 3, melee=melee(1, 4)),
 "fat_orc": en("Orc", "orc_grunt", 60, 32, 9, armor=0.3, melee=melee(4, 8)),
 "wolf_small": en("Wolf", "pup", 30, 60, 5, melee=melee(1, 3), dodge_melee=0.3),
 "ogre": en("Ogre", "ogre", 600, 22, 50, lives=3, melee=melee(20, 40, 2.0)),
 "mushling": en("Mushling", "mushling", 25, 38, 4, magic_armor=0.3, melee=melee(1, 3)),
 "prowler": en("Prowler", "prowler", 120, 45, 12, armor=0.1, melee=melee(5, 10)),
 "hex_shaman": en("Hex Shaman", "hex_shaman", 80, 32, 14, magic_armor=0.6, melee=melee(2, 5),
                  heal={"cooldown": 8, "range": 80, "count": 4, "amount": 40}),
 "sneak": en("Sneak", "sneak", 50, 55, 8, dodge_melee=0.5, melee=melee(3, 6)),
 "shadow_blade": en("Shadow Blade", "shadow_blade", 200, 50, 20, armor=0.2, dodge_melee=0.4, melee=melee(8, 14)),
 "tiki": en("Tiki Brute", "tiki", 400, 26, 30, armor=0.5, lives=2, melee=melee(12, 20, 1.5)),
 "spikeling": en("Spikeling", "spikeling", 45, 40, 6, armor=0.6, melee=melee(2, 4)),
 "brood": en("Brood Mother", "brood", 300, 24, 25, lives=2, melee=melee(6, 10),
             eggs={"min_cd": 6, "max_cd": 10, "count": 3, "spawn": "blobling"}),
 "blobling": en("Blobling", "blobling", 12, 55, 1, melee=melee(1, 2)),
 "thornback": en("Thornback", "thornback", 350, 28, 28, armor=0.7, lives=2, melee=melee(10, 16, 1.4)),
 "stingbee": en("Stingbee", "stingbee", 60, 50, 10, flying=True),
 "void_slinger": en("Void Slinger", "void_slinger", 140, 36, 16, magic_armor=0.3, melee=melee(4, 8),
                    ranged={"range": 110, "min_range": 30, "cooldown": 1.6, "min": 6, "max": 12, "type": "magic"}),
 "swamp_troll": en("Swamp Troll", "swamp_troll", 500, 26, 35, lives=2, regen=8, melee=melee(14, 24, 1.5)),
 "bog_hurler": en("Bog Hurler", "bog_hurler", 450, 24, 38, lives=2, melee=melee(10, 18, 1.5),
                  ranged={"range": 130, "cooldown": 2.5, "min": 15, "max": 25, "type": "explosion"}),
 "toad_king": en("Toad King", "toad_king", 900, 22, 60, armor=0.3, magic_armor=0.3, lives=3, melee=melee(20, 35, 1.6),
                 rage={"cooldown": 10, "range": 120, "count": 6, "targets": ["bog_hurler", "swamp_troll", "toad_king"],
                       "duration": 4, "speed": 15, "dmg_min": 4, "dmg_max": 8, "armor": 0.2}),
 "frost_prowler": en("Frost Prowler", "frost_prowler", 160, 48, 14, armor=0.2, melee=melee(6, 12)),
 "yeti": en("Yeti", "yeti", 1000, 22, 70, armor=0.2, lives=3, melee=melee(30, 50, 2.0),
            death_blast={"radius": 60, "min": 20, "max": 40}),
 "ironjaw": en("Ironjaw", "ironjaw", 700, 26, 50, armor=0.8, lives=2, melee=melee(18, 30, 1.6)),
 "whirlwing": en("Whirlwing", "whirlwing", 180, 55, 18, flying=True, magic_armor=0.2),
 "fiend": en("Fiend", "fiend", 260, 42, 22, magic_armor=0.5, melee=melee(8, 14),
             shield={"cooldown": 10, "range": 100, "count": 4, "targets": ["fiend", "warlock", "imp"], "hits": 3}),
 "warlock": en("Warlock", "warlock", 800, 24, 60, magic_armor=0.8, lives=3, melee=melee(16, 28, 1.6),
               summon={"cooldown": 9, "spawn": "imp", "spawn_big": "fiend", "spawn_big_chance": 0.2, "cap": 8, "count": 2},
               freeze_towers={"cooldown": 14, "range": 160, "count": 2, "secs": 3}),
 "raptor": en("Raptor", "raptor", 220, 70, 18, armor=0.1, melee=melee(8, 14)),
 "imp": en("Imp", "imp", 70, 60, 6, flying=True),
 "grave_caller": en("Grave Caller", "grave_caller", 600, 22, 45, magic_armor=0.6, lives=2, flying=False,
                    summon={"cooldown": 8, "spawn": "wisp", "cap": 10, "count": 3},
                    spawn_bomb={"cooldown": 12, "spawn": "phantom"}),
 "wisp": en("Wisp", "wisp", 40, 48, 3, magic_armor=0.9),
 "phantom": en("Phantom", "phantom", 250, 34, 20, armor=0.0, magic_armor=0.9, melee=melee(8, 14, 1.2, "magic")),
 "magma": en("Magma Golem", "magma", 1500, 18, 90, armor=0.6, lives=4, melee=melee(35, 60, 2.0, "explosion"),
             death_blast={"radius": 80, "min": 40, "max": 70}),
 "rubble": en("Rubble", "rubble", 120, 36, 9, armor=0.5, melee=melee(5, 9)),
 "sheep_fly": en("Sheep", "pigeon", 20, 30, 0, flying=True),
 "sheep_ground": en("Sheep", "chicken", 20, 30, 0),
 "boss_siege": en("Siege Warlord", "boss_siege", 6000, 16, 400, armor=0.5, lives=20, boss=True,
                  melee=melee(60, 100, 2.0), missile={"cooldown": 9, "radius": 60, "min": 40, "max": 70},
                  summon={"cooldown": 12, "spawn": "goblin", "spawn_big": "fat_orc", "spawn_big_chance": 0.3, "cap": 12, "count": 3}),
 "boss_frost": en("Frost Colossus", "boss_frost", 9000, 15, 500, armor=0.4, magic_armor=0.3, lives=20, boss=True,
                  melee=melee(80, 120, 2.0), freeze_towers={"cooldown": 12, "range": 220, "count": 3, "secs": 4},
                  eggs={"min_cd": 8, "max_cd": 12, "count": 4, "spawn": "frost_prowler"}),
 "boss_drake": en("Ashen Drake", "boss_drake", 12000, 18, 600, armor=0.3, magic_armor=0.5, lives=20, boss=True, flying=True,
                  missile={"cooldown": 7, "radius": 70, "min": 50, "max": 90},
                  spawn_bomb={"cooldown": 10, "spawn": "magma"}),
}
enemies["boss_siege"]["hp_by_difficulty"] = [4500, 6000, 8000]

hero = {
 "levels": {
  "hp_max": [200, 220, 240, 260, 280, 300, 320, 340, 360, 400],
  "armor": [0.1, 0.12, 0.14, 0.16, 0.18, 0.2, 0.22, 0.24, 0.26, 0.3],
  "melee_damage_min": [6, 7, 8, 9, 10, 11, 12, 13, 14, 16],
  "melee_damage_max": [12, 13, 14, 16, 18, 20, 22, 24, 26, 30],
  "regen_health": [40, 42, 44, 46, 48, 50, 52, 54, 56, 60]},
 "cooldown": 1.0, "range": 25, "speed": 70, "respawn": 15,
 "xp_thresholds": [60, 160, 320, 560, 880, 1300, 1800, 2400, 3100],
 "xp_per_damage": 0.35,
 "courage": {"from_level": 3, "cooldown": 20, "duration": 6, "range": 90, "heal_factor": 0.2, "dmg_inc": 1, "armor_inc": 0.01},
 "counter": {"from_level": 5, "chance_per_skill": 0.05, "reflect": 0.5},
}

def item(i, en_, desc, price, **params):
    return {"id": i, "name": nm(en_, ""), "desc": nm(desc, ""), "price": price, "params": params}
meta = {"classes": [
 {"id": "archers", "name": nm("Archers", ""), "items": [
   item("archer_eagle_eye", "Eagle Eye", "Archer towers shoot 10% farther.", 1, range_factor=1.1),
   item("archer_piercing", "Piercing Shots", "Archer arrows ignore 10% of armour.", 1, reduce_armor_factor=0.1),
   item("archer_far_shots", "Far Shots", "Archer towers shoot another 10% farther.", 2, range_factor=1.1),
   item("archer_precision", "Precision", "Archer shots have a 10% chance to deal double damage.", 2, chance=0.1),
   item("archer_salvage", "Salvage", "Selling an archer tower returns 90% of its cost.", 3, refund_factor=0.9)]},
 {"id": "barracks", "name": nm("Barracks", ""), "items": [
   item("barrack_survival", "Survival", "Soldiers have 10% more health.", 1, health_factor=1.1),
   item("barrack_better_armor", "Better Armour", "Soldiers gain 10% armour.", 1, armor_increase=0.1),
   item("barrack_improved_deployment", "Improved Deployment", "Soldiers respawn 20% faster and guard a wider area.", 2,
        cooldown_factor=0.8, rally_range_factor=1.2),
   item("barrack_survival_2", "Survival II", "Soldiers have another 10% more health.", 2, health_factor=1.1),
   item("barrack_barbed_armor", "Barbed Armour", "Enemies that hit soldiers take 20% of the damage back.", 3, spiked_armor_factor=0.2)]},
 {"id": "mages", "name": nm("Mages", ""), "items": [
   item("mage_spell_reach", "Spell Reach", "Mage towers reach 10% farther.", 1, range_factor=1.1),
   item("mage_arcane_shatter", "Arcane Shatter", "Mage bolts shred armour.", 1),
   item("mage_hermetic_study", "Hermetic Study", "Mage towers cost 10% less.", 2, cost_factor=0.9),
   item("mage_slow_curse", "Slow Curse", "Mage bolts slow their target.", 2),
   item("mage_empowered_magic", "Empowered Magic", "Mage towers deal 15% more damage.", 3, damage_factor=1.15)]},
 {"id": "engineers", "name": nm("Engineers", ""), "items": [
   item("engineer_range_finder", "Range Finder", "Artillery reaches 10% farther.", 1, range_factor=1.1),
   item("engineer_field_logistics", "Field Logistics", "Artillery towers cost 10% less.", 1, cost_factor=0.9),
   item("engineer_industrialization", "Industrialisation", "Artillery powers cost 25% less.", 2, cost_factor=0.75),
   item("engineer_concentrated_fire", "Concentrated Fire", "Artillery deals 10% more damage.", 2, damage_factor=1.1),
   item("engineer_efficiency", "Efficiency", "Chain lightning keeps full damage on every jump.", 3)]},
 {"id": "reinforcements", "name": nm("Reinforcements", ""), "items": [
   item("reinforcement_level_1", "Militia Call", "Reinforcements are trained farmers.", 1),
   item("reinforcement_level_2", "Hired Blades", "Reinforcements are sturdy fighters.", 1),
   item("reinforcement_level_3", "Veteran Scouts", "Reinforcements throw spears from afar.", 2),
   item("reinforcement_level_4", "Shieldbearers", "Reinforcements wear heavy armour.", 2),
   item("reinforcement_level_5", "Elite Rangers", "Reinforcements are the kingdom's best.", 3)]},
 {"id": "rain", "name": nm("Meteor Rain", ""), "items": [
   item("rain_blazing_skies", "Blazing Skies", "Two more meteors, each 10 stronger.", 1, fireball_count_increase=2, damage_increase=10),
   item("rain_scorched_earth", "Scorched Earth", "Meteors leave burning ground.", 1),
   item("rain_bigger_and_meaner", "Bigger and Meaner", "Wider, stronger meteors, 10 s less cooldown.", 2,
        cooldown_reduction=10, damage_increase=10, range_factor=1.25),
   item("rain_blazing_earth", "Blazing Earth", "Hotter burning ground, 10 s less cooldown.", 2, cooldown_reduction=10),
   item("rain_cataclysm", "Cataclysm", "Up to five more meteors strike enemies.", 3, damage_increase=10)]},
]}

spells = {
 "meteor": {"cooldown": 60, "count": 3, "radius": 60, "spread": 50, "interval": 0.25, "dmg_min": 30, "dmg_max": 60,
            "scorch": {"dmg_min": 4, "dmg_max": 8, "secs": 4}, "scorch_blazing": {"dmg_min": 8, "dmg_max": 14, "secs": 6}},
 "reinforce": {"cooldown": 15, "count": 2},
}
rules = {"early_reward_per_sec": 1.5, "stars": {"three": 18, "two": 10}, "enemy_speed_factor": 1.0,
         "difficulty": {"casual": {"enemy_hp": 0.8, "soldier_hp": 1.2}, "normal": {"enemy_hp": 1.0, "soldier_hp": 1.0},
                        "veteran": {"enemy_hp": 1.3, "soldier_hp": 0.9}}}

def write(name, obj):
    with open(os.path.join(ROOT, "data", name + ".json"), "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1); f.write("\n")

if __name__ == "__main__":
    for n, o in [("towers", towers), ("soldiers", soldiers), ("enemies", enemies), ("hero", hero), ("meta", meta),
                 ("spells", spells), ("rules", rules)]:
        write(n, o)

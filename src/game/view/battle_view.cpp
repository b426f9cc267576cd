// The battle's view: dressing, bodies and looks kept in step with the battle, and the events shown.
#include "game/view/battle_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "game/view/looks.h"
#include "game/view/shot_look.h"
#include "game/view/spot_look.h"
#include "game/view/terrain.h"
#include "game/view/unit.h"

namespace pw {

namespace {
// Keeps the visible battle in step with the simulation and plays its events as effects and sounds.
// attach builds the ground and the gates, and from then on process calls present, which first
// gives new figures their looks through _sync and then takes the waiting events, shows each and
// hands it to on_event. Bodies, tower looks and shields are children of the figures they belong
// to; the maps here hold only references to them and drop entries that have gone dead. When
// nothing is drawn, only the event hand-over remains.
StandardMaterialPtr clear_mat(const Color& c) {
  auto mat = std::make_shared<StandardMaterial>();
  mat->unshaded = true;
  mat->transparency = StandardMaterial::Transparency::ALPHA;
  mat->albedo_color = c;
  mat->no_toon = true;
  mat->cast_shadow = false;
  return mat;
}
}  // namespace

void BattleView::attach(Battle* b, bool minimal_ground) {
  _battle = Ref<Battle>(b);
  // The battle is remembered even without a level, so later present calls still deliver its
  // events.
  if (!b || !b->lv) return;
  // A run that never draws needs the events alone: no ground, pads, gates, bodies or looks.
  if (!SceneTree::drawn) {
    // Events already waiting go out at once instead of on the first process call.
    present();
    return;
  }
  terrain = make_child<Terrain>();
  terrain->build(*b->lv, minimal_ground);
  for (const Ref<Holder>& r : b->holders)
    if (Holder* h = r.get()) SpotLook::dress(*h, terrain->theme);
  for (const Gate& g : b->gates) {
    std::unique_ptr<Node3D> door = Looks::make("rts/WallTowers_Door_SecondAge", 2.4);
    door->position = g.position;
    door->rotation = g.rotation;
    door->scale = g.scale;
    door->set_name("Gate");
    add_child(std::move(door));
  }
  present();
}

void BattleView::process(double) { present(); }

void BattleView::present() {
  Battle* b = _battle.get();
  if (!b) return;
  const bool drawn = SceneTree::drawn;
  // Must come before the events: a figure that appeared since the last call needs its body before
  // a hit or a pop can be shown on it.
  if (drawn) _sync();
  for (const BattleEvent& ev : b->take_events()) {
    if (drawn) _show(ev);
    // Called whether or not anything is drawn, and after the event's own effect has started.
    if (on_event) on_event(ev);
  }
}

// Null means either an unknown id or a body that has since been freed; _sync dresses the figure
// again in both cases.
Unit* BattleView::body_of(EntityId who) const {
  auto it = _bodies.find(who);
  return it == _bodies.end() ? nullptr : it->second.get();
}

Node3D* BattleView::look_of(EntityId tower) const {
  auto it = _towers.find(tower);
  return it == _towers.end() ? nullptr : it->second.node.get();
}

void BattleView::_dress_actor(Actor& a, bool hero) {
  auto* u = a.make_child<Unit>("Body");
  u->battle = _battle.get();
  const Looks::Look& look = Looks::get_look(a.look_id);
  // Scales the model to the figure's height: a figure 1.8 high with a look of 1.2 gets 1.5. A look
  // without a height keeps scale 1, which also avoids dividing by zero.
  u->setup_body(a.look_id, look.height > 0.0 ? a.height / look.height : 1.0);
  if (hero) {
    auto mat = clear_mat(Color(1.0f, 0.82f, 0.25f, 0.85f));
    auto* ring = u->make_child<MeshInstance3D>("Ring", primitives::torus(0.55f, 0.72f, 24, 12, mat));
    ring->position = Vec3(0, 0.05f, 0);
    ring->scale = Vec3(1.0f, 0.15f, 1.0f);
    ring->cast_shadow = false;
    ring->add_tag("no_toon");
  }
  // Synced at once so the body matches its figure from the moment it appears.
  u->sync(a);
  _bodies[a.uid] = Ref<Unit>(u);
}

// Replaces a tower's whole look and records the tower id it was made for, which _sync compares to
// notice an upgrade.
void BattleView::_dress_tower(Tower& t) {
  TowerLook& tl = _towers[t.uid];
  if (Node3D* old = tl.node.get()) old->queue_free();
  auto* look = t.make_child<Node3D>("Look");
  tl.node = Ref<Node3D>(look);
  tl.type = t.id;
  // The ice hangs under the old look and goes with it, so the pointer must be cleared here; _sync
  // makes a new one if the tower is still frozen.
  tl.ice = nullptr;
  auto it = Looks::TOWERS.find(t.id);
  // An unknown tower id borrows the look of archer_1, and if that is missing too, a blank model
  // entry is used.
  if (it == Looks::TOWERS.end()) it = Looks::TOWERS.find("archer_1");
  Looks::TowerModel tm = it != Looks::TOWERS.end() ? it->second : Looks::TowerModel{"", 2.0, "", 0, 0.0};
  Node3D* model = look->add_child(Looks::make(tm.model, tm.height));
  if (t.family == "artillery") {
    Node3D* base = look->add_child(Looks::make("rts/Wonder_SecondAge_Level1", 0.95));
    base->scale.x *= 1.25f;
    base->scale.z *= 1.25f;
    // Lifts the gun onto the widened base added just above.
    model->position.y += 0.72f;
  }
}

// Adds whatever is missing first, then moves the bodies, and drops dead entries from the maps
// last. It can run any number of times, since each look is made only when its entry is absent,
// dead or out of date.
void BattleView::_sync() {
  Battle* b = _battle.get();
  for (const Ref<Enemy>& r : b->enemies)
    if (Enemy* e = r.get(); e && !body_of(e->uid)) _dress_actor(*e, false);
  for (const Ref<Soldier>& r : b->soldiers)
    if (Soldier* s = r.get(); s && !body_of(s->uid)) _dress_actor(*s, s->is_hero());
  for (const Ref<Tower>& r : b->towers) {
    Tower* t = r.get();
    if (!t) continue;
    auto it = _towers.find(t->uid);
    // Covers a new tower, one whose id changed and one whose look has been freed.
    if (it == _towers.end() || it->second.type != t->id || !it->second.node.valid()) _dress_tower(*t);
    TowerLook& tl = _towers[t->uid];
    // The ice is made on the first freeze and afterwards only shown or hidden, so repeated freezes
    // do not build new meshes.
    if (t->is_frozen() && !tl.ice) {
      float h = (float)(t->top + 0.3);
      tl.ice = tl.node->make_child<MeshInstance3D>(
          "Ice", primitives::cylinder(1.1f, 1.3f, h, 24, true, true, clear_mat(Color(0.7f, 0.9f, 1.0f, 0.45f))));
      // Raised by half its height: a tower top of 2.0 gives ice 2.3 high, placed at 1.15.
      tl.ice->position = Vec3(0.0f, h * 0.5f, 0.0f);
      tl.ice->add_tag("no_toon");
    }
    if (tl.ice) tl.ice->visible = t->is_frozen();
    for (Actor* c : t->crew)
      if (c && !body_of(c->uid)) _dress_actor(*c, false);
  }
  for (const Ref<Projectile>& r : b->shots)
    if (Projectile* p = r.get(); p && !p->find_child("Model", false)) ShotLook::dress(*p);
  for (const Ref<Holder>& r : b->holders)
    if (Holder* h = r.get())
      if (Node* pad = h->find_child("Pad", false)) SpotLook::sync(*h, dynamic_cast<Node3D*>(pad));

  // Every body follows its figure; bodies of freed figures are gone with them.
  for (auto it = _bodies.begin(); it != _bodies.end();) {
    Unit* u = it->second.get();
    if (!u) {
      // erase returns the next entry, so the iterator must not be advanced again on this path.
      it = _bodies.erase(it);
      continue;
    }
    // The figure is found as the body's parent, which spares a search of the battle's lists by id.
    if (auto* a = dynamic_cast<Actor*>(u->parent())) u->sync(*a);
    ++it;
  }
  for (auto it = _towers.begin(); it != _towers.end();)
    it = it->second.node.valid() ? std::next(it) : _towers.erase(it);

  // A shield shows while it has hits left.
  for (const Ref<Enemy>& r : b->enemies) {
    Enemy* e = r.get();
    if (!e) continue;
    auto it = _shields.find(e->uid);
    // A shield is built when hits first appear or its node has gone; otherwise the existing one is
    // shown or hidden by the hits left.
    if (e->shield_hits > 0 && (it == _shields.end() || !it->second.valid())) {
      float h = (float)e->height;
      auto* sh = e->make_child<MeshInstance3D>(
          "Shield", primitives::sphere(h * 0.6f, h * 1.2f, 24, 12, clear_mat(Color(0.45f, 0.7f, 1.0f, 0.28f))));
      // Centred on the body's middle, counting its hover: for height 1 and hover 0.5 the centre is
      // at 1.0 and the radius 0.6, so the bubble reaches a little past head and feet.
      sh->position = Vec3(0, (float)(e->hover + e->height * 0.5), 0);
      sh->cast_shadow = false;
      sh->add_tag("no_toon");
      _shields[e->uid] = Ref<Node3D>(sh);
    } else if (it != _shields.end()) {
      if (Node3D* sh = it->second.get()) sh->visible = e->shield_hits > 0;
    }
  }
  for (auto it = _shields.begin(); it != _shields.end();) it = it->second.valid() ? std::next(it) : _shields.erase(it);
  _sync_burns();
}

// The event's fields change meaning with its kind: scale is a blast size for SHOT_LANDED, a burst
// size for EFFECT and the first number passed to play for SOUND. Check the case before reusing a
// field.
void BattleView::_show(const BattleEvent& ev) {
  using K = BattleEvent::Kind;
  Kit& kit = Kit::get();
  EffectsKit& fx = *kit.fx;
  SoundPlayer& snd = *kit.sound;
  // Passed to burst where no tint is chosen; its alpha of -1 lies outside real opacities.
  const Color own(1, 1, 1, -1);
  switch (ev.kind) {
    case K::ENEMY_KILLED:
      if (ev.amount > 0) fx.burst(this, ev.at, "coin", own, 0.7f);
      snd.play("kill", -8.0, 0.2);
      if (ev.flag) fx.shake(0.5f, 0.5f);
      // A big fall leaves a mark on the ground for a moment.
      if (ev.flag || ev.total >= 3) fx.mark(this, Vec3(ev.at.x, 0.0f, ev.at.z), 0.9f, 1.5f);
      break;
    case K::ENEMY_ESCAPED:
      snd.play("hit", 0.0);
      fx.shake(0.2f);
      break;
    case K::ENEMY_HIT:
      // The body may already be gone when the hit is shown, in which case the flash is skipped.
      if (Unit* u = body_of(ev.who))
        if (u->body) {
          if (ev.flag)
            fx.flash(u->body, Color(1.0f, 0.95f, 0.85f, 0.8f), 0.12f);  // a boss takes a blow with weight
          else
            fx.flash(u->body, Color(1, 1, 1, 0.55), 0.08f);
        }
      break;
    case K::BOSS_COMING:
      snd.play("boss");
      fx.shake(0.35f);
      break;
    case K::WAVE_STARTED:
      snd.play("wave", -2.0);
      break;
    case K::SHOT_LANDED:
      // A positive scale marks a blast, and the flag is read only without one. The burst is sized
      // against 1.6: a scale of 1.6 gives 1.0, 0.8 is held at 0.6 and 4 at 1.8.
      if (ev.scale > 0.0) {
        fx.burst(this, ev.at + Vec3(0, 0.3f, 0), "explode", own, (float)std::clamp(ev.scale / 1.6, 0.6, 1.8));
        fx.burst(this, ev.at + Vec3(0, 0.2f, 0), "smoke", own, 0.9f);
        snd.play("boom", -6.0, 0.15);
      } else if (ev.flag) {
        if (ev.id == "bolt")
          fx.burst(this, ev.at, "magic", Color(0.75f, 0.5f, 1.0f, 1.0f), 0.6f);
        else
          fx.burst(this, ev.at, "hit", own, 0.5f);
      }
      break;
    case K::RAY:
      _ray(ev);
      break;
    case K::TOWER_BUILT:
    case K::TOWER_CHANGED:
      if (Battle* b = _battle.get())
        if (Tower* t = b->tower_by_id(ev.who)) {
          // Indexing the map creates a blank entry for an unseen tower; its node is not valid, so
          // the tower is dressed here and the pop below has something to act on.
          if (_towers[t->uid].type != t->id || !_towers[t->uid].node.valid()) _dress_tower(*t);
          if (Node3D* look = look_of(t->uid)) fx.pop(look, 1.18f, 0.3f);
        }
      fx.burst(this, ev.at + Vec3(0.0f, 0.6f, 0.0f), "dust", own, 1.6f);
      // A change sounds every time, a new tower only when the event's flag is set.
      if (ev.kind == K::TOWER_CHANGED)
        snd.play("levelup", -6.0);
      else if (ev.flag)
        snd.play("build");
      break;
    case K::POWER_BOUGHT:
      if (Node3D* look = look_of(ev.who)) fx.pop(look, 1.12f, 0.25f);
      fx.burst(this, ev.at, "magic", Color(1.0f, 0.85f, 0.3f, 1.0f), 1.2f);
      snd.play("levelup", -6.0);
      break;
    case K::TOWER_SOLD:
      fx.burst(this, ev.at, "coin", own, 1.4f);
      snd.play("sell");
      break;
    case K::SPELL_CAST:
      snd.play(ev.id == "meteor" ? "spell" : "sword", ev.id == "meteor" ? 0.0 : -4.0);
      break;
    case K::METEOR_FALLING: {
      // The rock falls from above and behind its spot along its arc; the trail follows the same path.
      const Vec3 lift(-3.0f, 12.0f, 4.0f);
      // The lift is 13 long (9 + 144 + 16 = 169), so the last argument comes to 3.9 and follows
      // any change to the lift.
      fx.fall_trail(this, ev.at + lift, ev.at, 0.55f, 2.5f * glm::length(lift) * 0.12f);
      break;
    }
    case K::METEOR_LANDED:
      fx.burst(this, ev.at + Vec3(0.0f, 0.2f, 0.0f), "impact", own, (float)ev.scale);
      fx.shake(0.3f);
      snd.play("meteor", -2.0, 0.1);
      break;

    case K::HERO_LEVELED:
      snd.play("levelup", -4.0);
      break;
    case K::EFFECT:
      fx.burst(this, ev.at, ev.id, ev.color, (float)ev.scale);
      break;
    case K::POP: {
      Node3D* n = body_of(ev.who);
      // The id may belong to a figure or a tower, so the towers are tried when no body has it.
      if (!n) n = look_of(ev.who);
      if (n) fx.pop(n, (float)ev.scale, (float)ev.total);
      break;
    }
    case K::SOUND:
      snd.play(ev.id, ev.scale, ev.total);
      break;
    case K::SHAKE:
      fx.shake((float)ev.scale, (float)ev.total);
      break;
    // Kinds without a case show nothing here, yet present still passes them to on_event.
    default:
      break;
  }
}

// Draws a beam as thin boxes between consecutive points. An event without points gives one
// straight box; with three it gives four boxes, drawn thinner.
void BattleView::_ray(const BattleEvent& ev) {
  const Vec3 from = ev.at, to = ev.to;
  const Color c = ev.color;
  const bool zig = !ev.points.empty();
  std::vector<Vec3> pts{from};
  for (const Vec3& q : ev.points) pts.push_back(q);
  pts.push_back(to);

  // One material is shared by all the segments, so a single tween fades the whole ray.
  auto mat = std::make_shared<StandardMaterial>();
  mat->unshaded = true;
  mat->albedo_color = c;
  mat->transparency = StandardMaterial::Transparency::ALPHA;
  mat->no_toon = true;
  mat->cast_shadow = false;
  const float w = zig ? 0.09f : 0.14f;

  std::vector<Ref<Node>> segs;
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    Vec3 a = pts[i], b = pts[i + 1];
    float len = glm::distance(a, b);
    // The box runs along its local z, so turning -z towards b lays it along the segment.
    auto* seg = make_child<MeshInstance3D>("Ray", primitives::box(Vec3(w, w, len), mat));
    seg->position = (a + b) * 0.5f;
    // A segment this short has no usable direction, and dividing by its length could give invalid
    // numbers, so it keeps its default rotation.
    if (len > 0.01f) {
      Vec3 dir = (b - a) / len;
      // An up vector parallel to the view direction leaves look_at without a sideways axis, so
      // nearly vertical segments use -z instead.
      Vec3 upv = std::fabs(dir.y) >= 0.99f ? Vec3(0.0f, 0.0f, -1.0f) : Vec3(0.0f, 1.0f, 0.0f);
      seg->look_at(b, upv);
    }
    seg->add_tag("no_toon");
    seg->cast_shadow = false;
    segs.push_back(Ref<Node>(seg));
  }
  if (SceneTree* tree = SceneTree::current()) {
    Tween& tw = tree->create_tween(this);
    const float a0 = c.a;
    // The lambda holds its own share of the material, which therefore outlives this function for
    // as long as the fade runs.
    tw.tween_method(
        [mat, a0](const double& v) {
          mat->albedo_color.a = (float)v;
          mat->changed();
        },
        a0, 0.0, 0.25);
    // Runs after the fade of 0.25 and frees the boxes. They are held by reference, so any already
    // gone are skipped.
    tw.tween_callback([segs] {
      for (const Ref<Node>& s : segs)
        if (Node* n = s.get()) n->queue_free();
    });
  } else {
    // Without a tree there is no tween to remove the boxes later, so they are freed right away.
    for (const Ref<Node>& s : segs)
      if (Node* n = s.get()) n->queue_free();
  }
  Kit::get().fx->burst(this, to, "hit", c, 0.6f);
}

// Matches the discs to the battle's scorches by id: makes missing ones, fades them with the time
// left, then frees those whose scorch has ended.
void BattleView::_sync_burns() {
  Battle* b = _battle.get();
  for (const Scorch& sc : b->scorches) {
    BurnMark& m = _burns[sc.id];
    if (!m.disc.valid()) {
      // Each disc needs its own material because each scorch fades at its own pace.
      m.mat = clear_mat(Color(1.0f, 0.38f, 0.08f, 0.5f));
      const float r = (float)sc.r;
      auto* disc = make_child<MeshInstance3D>("Burn", primitives::cylinder(r, r, 0.02f, 28, true, false, m.mat));
      disc->position = Vec3(sc.c.x, 0.04f, sc.c.z);
      disc->cast_shadow = false;
      disc->add_tag("no_toon");
      m.disc = Ref<Node3D>(disc);
    }
    // Half opacity at most, falling with the share of time left: 2 of 4 gives 0.25. A total of
    // zero counts as burnt out instead of being divided by.
    float a = (float)(0.5 * std::clamp(sc.t0 > 0.0 ? sc.t / sc.t0 : 0.0, 0.0, 1.0));
    // The material is told of a change only when the opacity really differs.
    if (m.mat->albedo_color.a != a) {
      m.mat->albedo_color.a = a;
      m.mat->changed();
    }
  }
  // Marks of fires that are out go with them.
  for (auto it = _burns.begin(); it != _burns.end();) {
    bool burning = false;
    for (const Scorch& sc : b->scorches) burning = burning || sc.id == it->first;
    if (burning) {
      ++it;
      continue;
    }
    // The discs are children of the view, not of a figure, so nothing else removes them when a
    // fire ends.
    if (Node3D* d = it->second.disc.get()) d->queue_free();
    it = _burns.erase(it);
  }
}

}  // namespace pw

#pragma once
// What an armed spell would do where the pointer is: a translucent disc of its radius with a rim, tinted red
// where it cannot be cast, corner marks of the square a meteor's rocks scatter over, and a mark where each
// reinforcement would stand. A node the interface moves over the
// ground; the rules never read it.
#include <string>
#include <vector>

#include "engine/core/node3d.h"

namespace pw {

class Battle;
class StandardMaterial;

// Where an armed spell would act from a ground point: its radius (world units) and the soldiers' places.
struct SpellAim {
  double radius = 0.0;
  double scatter = 0.0;     // meteor: half-width of the square its rocks land in (0: none)
  bool ok = true;           // it can be cast there
  std::vector<Vec3> stand;  // reinforcements: where each soldier would stand
};
SpellAim spell_aim(const Battle& b, const std::string& spell, const Vec3& ground);

class AimMarks : public Node3D {
 public:
  AimMarks();
  // Moves the marks to a ground point and shows what the spell would do there.
  void show(const SpellAim& aim, const Vec3& ground);
  // Marks no one moves any more (the spell cast, the screen left) hide by themselves.
  void process(double dt) override;
  double radius() const { return _radius; }
  double scatter() const { return _scatter_w; }
  bool ok() const { return _ok; }
  int stand_marks() const { return (int)_stands.size(); }

 private:
  void _build(double radius);
  void _build_scatter(double half_width);
  double _radius = -1.0, _scatter_w = -1.0;
  bool _ok = true;
  int _unseen = 0;
  std::shared_ptr<StandardMaterial> _fill, _rim, _spot;
  std::vector<Ref<Node3D>> _stands;
  Ref<Node3D> _disc, _ring, _scatter;
};

}  // namespace pw

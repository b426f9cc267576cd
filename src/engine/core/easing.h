#pragma once
// Penner-style easing curves used by tweens.

namespace pw {

enum class Trans { LINEAR, SINE, QUINT, QUART, QUAD, EXPO, ELASTIC, CUBIC, CIRC, BOUNCE, BACK, SPRING };
enum class Ease { IN, OUT, IN_OUT, OUT_IN };

// Eased progress for t in [0, 1].
double ease(double t, Trans trans, Ease e);

}  // namespace pw

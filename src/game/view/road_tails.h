#pragma once
// Where a road leaves the play field, its painted surface runs on straight past the end of its lanes to beyond
// the ground's edge, so no screen shape, however wide, shows a road ending in a rounded stub in open ground.
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;

struct RoadTail {
  Vec2 from, to;  // map pixels: the lane's end point, and where the painted road stops
};

// The tails of one path's centre lane: where its painted road starts before the lane and ends after it.
struct LaneTails {
  bool has_start = false, has_end = false;
  RoadTail start, end;
};
LaneTails lane_tails(const json& path);

// The tails of every path's centre lane, in path order (start before end). An end inside the 1024 x 768 field,
// a lane of fewer than two distinct points or points that are not numbers give none.
std::vector<RoadTail> road_tails(const json& paths);

}  // namespace pw

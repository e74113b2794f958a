// The app's script commands that draw, as a person draws on a whiteboard page:
//
//   stroke <view id> <x,y> [<x,y> ...]
//       one finger on the named view: it touches down at the first point, moves through the
//       others and lifts at the last one, 16 ms between them. Points are in the view's own
//       coordinates (its bounds; for a page canvas, page units), put into its window the way the
//       screen's input source puts touches. The first point must land on the view (or on a view
//       inside it): what lies over it is named. It prints the count and the window points.
//
//   pen-stroke <x,y> [<x,y> ...]
//       the connected smart pen (the kit's stand-in, platform/smartpen) writes one stroke: down
//       at the first point, moves, up at the last; points are fractions (0 to 1) of the pen's
//       paper, which the kit scales to the scene the app set, as it does for a real pen's
//       points. A pen must be connected (pen add, then connected on the pen screens).
//
// A stroke has at most kMaxStrokePoints points; view coordinates are finite and within
// kMaxViewCoordinate either way. A bad line fails with the reason (the driver adds its line
// number).
//
// Registered with the app's script driver (main thread, between script lines).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/Geometry.h"

namespace zmplatform {
class ScriptDriver;
}

namespace kaldoapp {

constexpr size_t kMaxStrokePoints = 10000;
constexpr double kMaxViewCoordinate = 100000;

void RegisterDrawCommands(zmplatform::ScriptDriver& driver);

// "x,y" as a point: both numbers finite and within limit either way; nullopt otherwise.
std::optional<zmplatform::CGPoint> ParseStrokePoint(const std::string& word, double limit);

}  // namespace kaldoapp

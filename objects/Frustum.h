// View-frustum planes built from a projection and a modelview matrix, and the tests of points against them.
#pragma once

#include "engine/types.h"

namespace frustum {

constexpr int kPlaneCount = 6;

// Six planes (a, b, c, d) in the order right, left, bottom, top, far, near, not normalised, from the
// column-major matrices P and M: the planes of P · M, so they lie in the space M maps from.
void PlanesFrom(const double (&projection)[16], const double (&modelview)[16], float (&planes)[kPlaneCount][4]);

// a·x + b·y + c·z + d > 0; zero and NaN count as outside.
bool Inside(const float (&plane)[4], const cVertex& p);

// True when some plane has every one of the points outside it.
bool AnyPlaneRejects(const float (&planes)[kPlaneCount][4], const cVertex* points, int count);

// True when the point is inside all six planes.
bool PointInside(const float (&planes)[kPlaneCount][4], const cVertex& p);

}  // namespace frustum

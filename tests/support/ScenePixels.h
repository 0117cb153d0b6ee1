// Where a world point lands in a scene's drawn frame, and the colour shown there.
#pragma once

#include <string>

#include "engine/types.h"
#include "tests/support/GLTestContext.h"

class cScene;

struct Rgb {
    int r, g, b;
};

std::string Str(const Rgb& c);

// The window pixel of a world point under the scene's captured view and viewport and the projection
// GL has loaded now; false when the point lies outside the viewport.
bool ProjectToPixel(const cScene& scene, const cVertex& world, int& x, int& y);

// The shown (front buffer) colour at a world point; fails the test when it is not in view.
Rgb ShownAt(GLTestContext& gl, const cScene& scene, const cVertex& world);

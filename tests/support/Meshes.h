// Closed meshes built in code for tests and benchmarks.
#pragma once

#include "engine/types.h"

class cScene;

// One sub-object with one material each, every triangle wound counter-clockwise seen from outside and
// vertices shared between neighbouring triangles. Each makes a new active, unlit object of that colour in
// the scene's first free slot, with its normals and boxes, placed at the origin: its slot, or -1 when
// every slot is taken.
int AddBox(cScene& scene, cVertex lo, cVertex hi, cColor color);
// rings >= 2 bands from pole to pole, segments >= 3 around: 2 x segments x (rings - 1) triangles.
int AddSphere(cScene& scene, float radius, int rings, int segments, cColor color);

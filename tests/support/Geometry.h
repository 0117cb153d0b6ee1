// Vertices and boxes in test expectations: printing, comparing, and boxes built from their extremes.
#pragma once

#include <string>

#include "engine/types.h"

std::string Str(const cVertex& v);

// Each coordinate within tol of the wanted one; what names the vertex in a failure.
void ExpectNear(const cVertex& got, const cVertex& want, float tol, const std::string& what);

// The axis-aligned box from lo to hi, its corners in the engine's order.
cBox Box(cVertex lo, cVertex hi);

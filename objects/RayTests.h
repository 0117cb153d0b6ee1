// Segment tests against convex polygons: plane crossing, meeting point and the angle-sum inside test.
#pragma once

#include <cstdint>

#include "engine/types.h"

// A segment ("line") is two corners, start then end; a polygon's plane comes from its first three corners.

// 1 when the segment's ends lie strictly on opposite sides of the polygon's plane, which is returned as
// the normal n and the distance d of n·p + d = 0.
int IntersectedPlane(const cVertex* poly, const cVertex* line, cVertex& normal, float& distance);
// The point where the segment's line meets the plane; the start when the line runs parallel to it.
void IntersectionPoint(cVertex& point, const cVertex& normal, const cVertex* line, float distance);
// 1 when the point lies inside the polygon by the angle-sum rule; 0 without corners or on a corner.
int InsidePolygon(const cVertex& point, const cVertex* poly, int64_t count);
// 1 when the segment passes through the convex polygon of count corners (at least 3).
int IntersectedPolygon(const cVertex* poly, const cVertex* line, int count);

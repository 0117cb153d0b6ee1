/*
 * Works out whether a segment passes through a polygon with plain float geometry and no shared
 * state. The plane test comes first, since it yields the normal and distance from which the
 * meeting point is found, and that point is then tested against the corners.
 */
#include "objects/RayTests.h"

#include <algorithm>
#include <cmath>

namespace {

// 0.9999 of a full turn: the angle sum of a point inside, allowing for rounding.
constexpr double kInsideSum = 0.9999 * 2 * 3.14159265359;

cVertex Sub(const cVertex& a, const cVertex& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

cVertex Cross(const cVertex& a, const cVertex& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const cVertex& a, const cVertex& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Magnitude(const cVertex& v)
{
    return std::sqrt(Dot(v, v));
}

cVertex Unit(const cVertex& v)
{
    const float length = Magnitude(v);
    // Keeps a zero vector instead of dividing by zero: if the first three corners are collinear,
    // the normal stays zero, both ends measure 0 and no crossing is reported.
    if (length == 0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

// Angle between two directions; the cosine is clamped since rounding can push it past ±1, while a zero
// direction (the point on a corner) stays NaN and so never counts as inside.
float AngleBetween(const cVertex& a, const cVertex& b)
{
    const float cosine = Dot(a, b) / (Magnitude(a) * Magnitude(b));
    return static_cast<float>(std::acos(static_cast<double>(std::clamp(cosine, -1.0f, 1.0f))));
}

}  // namespace

int IntersectedPlane(const cVertex* poly, const cVertex* line, cVertex& normal, float& distance)
{
    // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,-1); reversing the order flips it.
    normal = Unit(Cross(Sub(poly[2], poly[0]), Sub(poly[1], poly[0])));
    distance = -Dot(normal, poly[0]);
    const float start = Dot(normal, line[0]) + distance;
    const float end = Dot(normal, line[1]) + distance;
    return start * end < 0 ? 1 : 0;
}

void IntersectionPoint(cVertex& point, const cVertex& normal, const cVertex* line, float distance)
{
    const cVertex direction = Unit(Sub(line[1], line[0]));
    const float along = Dot(normal, direction);
    if (along == 0) {
        point = line[0];
        return;
    }
    // Signed distance from the start, not limited to the segment. With normal (0,0,-1), distance 0
    // and a segment from z = 2 to z = -1, t is 2 and the point lands on z = 0.
    const float t = -(Dot(normal, line[0]) + distance) / along;
    point = {line[0].x + direction.x * t, line[0].y + direction.y * t, line[0].z + direction.z * t};
}

int InsidePolygon(const cVertex& point, const cVertex* poly, int64_t count)
{
    if (count <= 0) return 0;
    float sum = 0;
    // The modulo pairs the last corner with the first, closing the outline.
    for (int64_t i = 0; i < count; ++i) sum += AngleBetween(Sub(poly[i], point), Sub(poly[(i + 1) % count], point));
    // From a square's centre four right angles make the full turn; from outside the sum falls
    // short. A NaN sum fails this comparison.
    return static_cast<double>(sum) >= kInsideSum ? 1 : 0;
}

int IntersectedPolygon(const cVertex* poly, const cVertex* line, int count)
{
    // The plane test reads poly[2].
    if (count < 3) return 0;
    cVertex normal;
    float distance;
    if (!IntersectedPlane(poly, line, normal, distance)) return 0;
    cVertex meeting;
    IntersectionPoint(meeting, normal, line, distance);
    return InsidePolygon(meeting, poly, count);
}

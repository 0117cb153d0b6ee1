/*
 * Grows a minimum and a maximum per axis from an inverted start, minima above maxima, so that the
 * first ordinary point added sets both. Of builds on Empty and Add, and Corners turns the result
 * back into a box.
 */
#include "objects/BoxExtremes.h"

namespace {

// Bounds are exact only for coordinates within this range: points all at x = 70000 raise max.x but
// leave min.x at 65535.
constexpr float kEmptyBound = 65535;

void Lower(float& bound, float v)
{
    if (v < bound) bound = v;
}

void Raise(float& bound, float v)
{
    if (v > bound) bound = v;
}

}  // namespace

BoxExtremes BoxExtremes::Empty()
{
    return {{kEmptyBound, kEmptyBound, kEmptyBound}, {-kEmptyBound, -kEmptyBound, -kEmptyBound}};
}

BoxExtremes BoxExtremes::Of(const cBox& box)
{
    BoxExtremes e = Empty();
    for (const cVertex& corner : box.v) e.Add(corner);
    return e;
}

void BoxExtremes::Add(const cVertex& p)
{
    Lower(min.x, p.x);
    Lower(min.y, p.y);
    Lower(min.z, p.z);
    Raise(max.x, p.x);
    Raise(max.y, p.y);
    Raise(max.z, p.z);
}

// Minimum of the minima and maximum of the maxima, so that an empty box merges as nothing.
void BoxExtremes::Merge(const BoxExtremes& other)
{
    Lower(min.x, other.min.x);
    Lower(min.y, other.min.y);
    Lower(min.z, other.min.z);
    Raise(max.x, other.max.x);
    Raise(max.y, other.max.y);
    Raise(max.z, other.max.z);
}

cBox BoxExtremes::Corners() const
{
    // Corners i and i + 4 differ only in z.
    return {{{min.x, max.y, max.z},
             {max.x, max.y, max.z},
             {max.x, min.y, max.z},
             {min.x, min.y, max.z},
             {min.x, max.y, min.z},
             {max.x, max.y, min.z},
             {max.x, min.y, min.z},
             {min.x, min.y, min.z}}};
}

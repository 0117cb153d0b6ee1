/*
 * Derives clip planes from the combined matrix and classifies points by the sign of each plane
 * equation. The planes keep their raw scale, so that value's sign is usable but it is not a
 * distance.
 */
#include "objects/Frustum.h"

namespace frustum {

namespace {

// Row r of a column-major matrix, as plane coefficients.
void Row(const double (&m)[16], int r, double (&out)[4])
{
    for (int c = 0; c < 4; ++c) out[c] = m[4 * c + r];
}

void Store(float (&plane)[4], const double (&w)[4], const double (&row)[4], double sign)
{
    for (int i = 0; i < 4; ++i) plane[i] = static_cast<float>(w[i] + sign * row[i]);
}

}  // namespace

void PlanesFrom(const double (&projection)[16], const double (&modelview)[16], float (&planes)[kPlaneCount][4])
{
    double clip[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[4 * k + r] * modelview[4 * c + k];
            clip[4 * c + r] = sum;
        }
    double rows[4][4];
    for (int r = 0; r < 4; ++r) Row(clip, r, rows[r]);
    // Pairs of (row, sign) against row 3: right, left, bottom, top, far, near.
    const int row[kPlaneCount] = {0, 0, 1, 1, 2, 2};
    const double sign[kPlaneCount] = {-1, 1, 1, -1, -1, 1};
    // A point is in the clip volume while -w < x < w, and likewise for y and z: w - x > 0 gives
    // the right plane, w + x > 0 the left.
    for (int p = 0; p < kPlaneCount; ++p) Store(planes[p], rows[3], rows[row[p]], sign[p]);
}

bool Inside(const float (&plane)[4], const cVertex& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] > 0;
}

bool AnyPlaneRejects(const float (&planes)[kPlaneCount][4], const cVertex* points, int count)
{
    // The test is conservative: points beyond a frustum corner may be split by several planes
    // without one rejecting them all, so false does not prove visibility. A count of 0 gives true
    // at the first plane.
    for (const auto& plane : planes) {
        bool allOutside = true;
        for (int i = 0; i < count && allOutside; ++i) allOutside = !Inside(plane, points[i]);
        if (allOutside) return true;
    }
    return false;
}

bool PointInside(const float (&planes)[kPlaneCount][4], const cVertex& p)
{
    for (const auto& plane : planes)
        if (!Inside(plane, p)) return false;
    return true;
}

}  // namespace frustum

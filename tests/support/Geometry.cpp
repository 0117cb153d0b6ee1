/*
 * Formats and compares vertices coordinate by coordinate, and lays out box corners in a fixed
 * order.
 */
#include "tests/support/Geometry.h"

#include <gtest/gtest.h>

std::string Str(const cVertex& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

void ExpectNear(const cVertex& got, const cVertex& want, float tol, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what << " got " << Str(got);
    EXPECT_NEAR(got.y, want.y, tol) << what << " got " << Str(got);
    EXPECT_NEAR(got.z, want.z, tol) << what << " got " << Str(got);
}

// Corners 0 to 3 go round the hi.z face and 4 to 7 repeat them at lo.z: from (0, 0, 0) to (1, 2,
// 3), corner 6 is (1, 0, 0).
cBox Box(cVertex lo, cVertex hi)
{
    return {{{lo.x, hi.y, hi.z},
             {hi.x, hi.y, hi.z},
             {hi.x, lo.y, hi.z},
             {lo.x, lo.y, hi.z},
             {lo.x, hi.y, lo.z},
             {hi.x, hi.y, lo.z},
             {hi.x, lo.y, lo.z},
             {lo.x, lo.y, lo.z}}};
}

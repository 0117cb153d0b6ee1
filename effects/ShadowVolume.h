// A shadow volume's geometry without GL: edge pairing, the faces a light reaches, the silhouette's quads.
#pragma once

#include "engine/types.h"
#include "objects/cObj.h"

namespace shadowvolume {

// Whether the three indices of triangle t address vertices of the sub-object.
bool ValidTriangle(const cSubObj& sub, const cMat& mat, int t);

// Links every triangle of the material to the triangle across each of its edges. Edges match when the
// positions of their ends are equal (exactly, as floats) in either direction, so windings do not matter;
// pairing never leaves the material. Where more than two triangles share an edge, a triangle links to
// the highest-numbered one after it, else to the highest-numbered one before it. The cache is made when
// the material has none (left null when there is no memory for it) and is reset first, so links of an
// edited mesh do not outlive its edges. Triangles whose indices leave the vertices link to nothing.
void PairEdges(const cSubObj& sub, cMat& mat);

// Every triangle's lit flag: its face normal points towards the light, taken as a direction from the
// model's origin. Needs the material's cache.
void MarkLit(const cSubObj& sub, cMat& mat, const cVertex& light);

// The point carried away from the light: p + (p - light) x length.
cVertex Extrude(const cVertex& p, const cVertex& light, int length);

// Calls quad(a, a', b', b) for every edge a -> b of a lit triangle whose neighbour is missing or unlit,
// a' and b' extruded; returns the number of quads. Needs the lit flags of MarkLit.
template <class Quad>
int ExtrudeSilhouette(const cSubObj& sub, const cMat& mat, const cVertex& light, int length, Quad&& quad)
{
    if (!mat.shadowCache || !mat.triangles) return 0;
    int quads = 0;
    for (int t = 0; t < mat.triCount; ++t) {
        const FaceLinks& links = mat.shadowCache[t];
        if (!links.lit || !ValidTriangle(sub, mat, t)) continue;
        for (int e = 0; e < 3; ++e) {
            const int n = links.neighbors[e];
            if (n >= 0 && n < mat.triCount && mat.shadowCache[n].lit) continue;
            const cVertex& a = sub.vertices[mat.triangles[3 * t + e]];
            const cVertex& b = sub.vertices[mat.triangles[3 * t + (e + 1) % 3]];
            quad(a, Extrude(a, light, length), Extrude(b, light, length), b);
            ++quads;
        }
    }
    return quads;
}

}  // namespace shadowvolume

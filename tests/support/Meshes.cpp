/*
 * Builds boxes and spheres as vertex and index lists, then turns them into scene objects. The
 * shape functions list triangles without care for their winding; FaceOutward then turns them by
 * comparing each normal with the direction from the centre. AddMesh takes a slot, copies the lists
 * in and derives normals and boxes from them.
 */
#include "tests/support/Meshes.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/SlotRegistry.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

struct Triangle {
    int a, b, c;
};

cVertex Sub(const cVertex& p, const cVertex& q)
{
    return {p.x - q.x, p.y - q.y, p.z - q.z};
}

// Swaps two corners of every triangle whose normal points towards the centre.
void FaceOutward(const std::vector<cVertex>& v, std::vector<Triangle>& tris, const cVertex& centre)
{
    for (Triangle& t : tris) {
        const cVertex e1 = Sub(v[t.b], v[t.a]), e2 = Sub(v[t.c], v[t.a]);
        const cVertex n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // The triangle's centroid seen from the centre. This gives the outward direction only for
        // shapes whose faces all look away from that centre, as a box's and a sphere's do.
        const cVertex out = Sub({(v[t.a].x + v[t.b].x + v[t.c].x) / 3, (v[t.a].y + v[t.b].y + v[t.c].y) / 3,
                                 (v[t.a].z + v[t.b].z + v[t.c].z) / 3},
                                centre);
        // A negative dot product means the normal points inwards; swapping two corners reverses
        // it.
        if (n.x * out.x + n.y * out.y + n.z * out.z < 0) std::swap(t.b, t.c);
    }
}

int AddMesh(cScene& scene, const std::vector<cVertex>& vertices, const std::vector<Triangle>& tris, cColor color)
{
    const int slot = slots::Create(scene.objSlots, scene.objCount, &scene);
    if (slot < 0) return -1;
    cObj& obj = *scene.objSlots[slot];
    obj.BuildStruct(static_cast<int>(vertices.size()), static_cast<int>(tris.size()));
    cSubObj& sub = obj.subs[0];
    for (size_t i = 0; i < vertices.size(); ++i) sub.vertices[i] = vertices[i];
    cMat& mat = sub.materials[0];
    for (size_t t = 0; t < tris.size(); ++t) {
        // Indices are stored in 16 bits, so a mesh may have at most 65536 vertices.
        mat.triangles[3 * t] = static_cast<uint16_t>(tris[t].a);
        mat.triangles[3 * t + 1] = static_cast<uint16_t>(tris[t].b);
        mat.triangles[3 * t + 2] = static_cast<uint16_t>(tris[t].c);
    }
    // Normals and boxes are computed from the vertices and triangles, so both must be filled in by
    // now.
    obj.CalcNormals();
    obj.CreateBoundBoxes();
    obj.SetPosition(0, 0, 0);
    obj.SetColor(color);
    obj.SetActive(true);
    return slot;
}

}  // namespace

int AddBox(cScene& scene, cVertex lo, cVertex hi, cColor color)
{
    std::vector<cVertex> v(8);
    // For example, corner 5 (binary 101) is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i) v[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    // Corner i has x from bit 0, y from bit 1, z from bit 2; each face goes round its four corners.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    std::vector<Triangle> tris;
    for (const auto& f : faces) {
        tris.push_back({f[0], f[1], f[2]});
        tris.push_back({f[0], f[2], f[3]});
    }
    FaceOutward(v, tris, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
    return AddMesh(scene, v, tris, color);
}

int AddSphere(cScene& scene, float radius, int rings, int segments, cColor color)
{
    // The poles take indices 0 and 1, so ring vertices start at 2.
    std::vector<cVertex> v = {{0, radius, 0}, {0, -radius, 0}};
    for (int r = 1; r < rings; ++r) {
        const double polar = std::numbers::pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2 * std::numbers::pi * s / segments;
            v.push_back({static_cast<float>(radius * std::sin(polar) * std::cos(azimuth)),
                         static_cast<float>(radius * std::cos(polar)),
                         static_cast<float>(radius * std::sin(polar) * std::sin(azimuth))});
        }
    }
    // The modulo closes each ring: with 4 segments, at(2, 4) is 6, the same vertex as at(2, 0).
    auto at = [&](int r, int s) { return 2 + (r - 1) * segments + s % segments; };
    std::vector<Triangle> tris;
    for (int s = 0; s < segments; ++s) {
        tris.push_back({0, at(1, s), at(1, s + 1)});
        tris.push_back({1, at(rings - 1, s + 1), at(rings - 1, s)});
        // With 2 rings this loop does not run, and the two pole fans share the single ring of
        // vertices.
        for (int r = 1; r < rings - 1; ++r) {
            tris.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            tris.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    }
    FaceOutward(v, tris, {0, 0, 0});
    return AddMesh(scene, v, tris, color);
}

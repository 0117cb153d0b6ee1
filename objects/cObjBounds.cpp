// Boxes, model matrix, normals, tangent space, re-centring and the object's frustum tests.
#include <epoxy/gl.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/cScene.h"
#include "objects/BoxExtremes.h"
#include "objects/Frustum.h"
#include "objects/cObj.h"

namespace {

// Row-major 3 × 3 rotation, computed in double and stored once as floats.
struct Rotation {
    double m[3][3];
};

// glRotatef about one principal axis (0 x, 1 y, 2 z), angle in degrees.
Rotation AxisRotation(int axis, float degrees)
{
    const double r = degrees * (std::numbers::pi / 180.0);
    const double c = std::cos(r), s = std::sin(r);
    // The two other axes follow in cyclic order, which puts the minus sign in the right place for
    // each axis. For axis 1, a is 2 and b is 0, so -s lands in m[2][0] and s in m[0][2], as a turn
    // about y needs.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Rotation out = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    out.m[axis][axis] = 1;
    out.m[a][a] = c;
    out.m[a][b] = -s;
    out.m[b][a] = s;
    out.m[b][b] = c;
    return out;
}

// With column vectors the right-hand rotation acts first: rz * ry * rx turns about x, then y, then
// z.
Rotation operator*(const Rotation& l, const Rotation& r)
{
    Rotation out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = l.m[i][0] * r.m[0][j] + l.m[i][1] * r.m[1][j] + l.m[i][2] * r.m[2][j];
    return out;
}

// T(position) · R, column-major as OpenGL keeps it.
void ComposeModelMatrix(float (&m)[16], const cVertex& position, const Rotation& r)
{
    for (int c = 0; c < 3; ++c) {
        // Rows and columns swap places here: row 0, column 2 of the rotation goes to m[8].
        for (int row = 0; row < 3; ++row) m[4 * c + row] = static_cast<float>(r.m[row][c]);
        m[4 * c + 3] = 0;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    m[15] = 1;
}

cVertex Transform(const float (&m)[16], const cVertex& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Corners are moved one by one and keep their numbering, so the result is a turned box that need
// not be parallel to the world axes.
cBox TransformBox(const float (&m)[16], const cBox& box)
{
    cBox out;
    for (int i = 0; i < 8; ++i) out.v[i] = Transform(m, box.v[i]);
    return out;
}

cVertex Sub(const cVertex& a, const cVertex& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

cVertex Scale(const cVertex& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

cVertex Negate(const cVertex& a)
{
    return {-a.x, -a.y, -a.z};
}

cVertex Cross(const cVertex& a, const cVertex& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const cVertex& a, const cVertex& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Zero-length vectors stay zero rather than dividing by zero.
cVertex Normalized(const cVertex& a)
{
    const float length = std::sqrt(Dot(a, a));
    return length != 0 ? cVertex{a.x / length, a.y / length, a.z / length} : a;
}

// Counter-clockwise corners give a normal towards the viewer: (0,0,0), (1,0,0), (0,1,0) yield
// (0,0,1). A triangle without area yields the zero vector.
cVertex UnitNormal(const cVertex& a, const cVertex& b, const cVertex& c)
{
    return Normalized(Cross(Sub(b, a), Sub(c, a)));
}

// The three vertex indices of a triangle, false when the list is missing or an index lies outside
// the vertices (or outside a second per-vertex array of `limit` entries).
bool TriangleCorners(const cSubObj& sub, const cMat& mat, int t, int limit, int (&idx)[3])
{
    if (!mat.triangles || !sub.vertices) return false;
    for (int k = 0; k < 3; ++k) {
        // The index is stored before it is checked, so after a false return idx may be partly
        // filled and must not be used.
        idx[k] = mat.triangles[3 * t + k];
        if (idx[k] >= sub.vertexCount || idx[k] >= limit) return false;
    }
    return true;
}

// Each distinct vertex of the triangle takes the face normal once.
void Accumulate(std::vector<cVertex>& sums, std::vector<int>& uses, const int (&idx)[3], const cVertex& n)
{
    for (int k = 0; k < 3; ++k) {
        // A triangle with indices 5, 5, 7 adds its normal to vertex 5 once, so both the sum and
        // the divisor count faces, not corners.
        if ((k > 0 && idx[k] == idx[0]) || (k > 1 && idx[k] == idx[1])) continue;
        cVertex& s = sums[idx[k]];
        s = {s.x + n.x, s.y + n.y, s.z + n.z};
        ++uses[idx[k]];
    }
}

// A vertex no triangle uses gets 0/0 (not-a-number), which no drawing pass reads.
void StoreVertexNormals(cSubObj& sub, const std::vector<cVertex>& sums, const std::vector<int>& uses)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int v = 0; v < sub.vertexCount; ++v) {
        const float count = static_cast<float>(uses[v]);
        // The mean is stored without normalising: faces (1,0,0) and (0,1,0) give (0.5,0.5,0).
        sub.normals[v] =
            uses[v] ? cVertex{sums[v].x / count, sums[v].y / count, sums[v].z / count} : cVertex{nan, nan, nan};
    }
}

void ResetTangentSpace(cMat& mat)
{
    // The old arrays go first, so the calculation can be repeated after the geometry changes. Null
    // pointers also tell the drawing code to use the ordinary stages.
    delete[] mat.tangents;
    delete[] mat.binormals;
    mat.tangents = mat.binormals = nullptr;
    if (mat.triCount <= 0) return;
    // One entry per triangle corner, addressed as 3 * t + k, since a shared vertex can need a
    // different tangent in each triangle. The zero fill is what skipped triangles keep.
    mat.tangents = new cVertex[3 * static_cast<size_t>(mat.triCount)]();
    mat.binormals = new cVertex[3 * static_cast<size_t>(mat.triCount)]();
}

}  // namespace

void cObj::CreateBoundBoxes()
{
    BoxExtremes all = BoxExtremes::Empty();
    for (int s = 0; s < subCount; ++s) {
        cSubObj& sub = subs[s];
        BoxExtremes e = BoxExtremes::Empty();
        // Truncation in floating point: whole units as the box rule wants, defined for any value.
        for (int v = 0; sub.vertices && v < sub.vertexCount; ++v) {
            const cVertex& p = sub.vertices[v];
            // Truncation goes towards zero: coordinates -2.7 and 3.9 enter the box as -2 and 3.
            e.Add({std::trunc(p.x), std::trunc(p.y), std::trunc(p.z)});
        }
        sub.localBox = e.Corners();
        all.Merge(e);
    }
    localBox = all.Corners();
}

// Run this after any change of position, angle or local boxes; culling and ToObjectSpace read its
// results. The matrix holds no scale, which lets ToObjectSpace invert the rotation by transposing
// it.
void cObj::UpdateBoundBoxes()
{
    const Rotation rx = AxisRotation(0, angle.x), ry = AxisRotation(1, angle.y), rz = AxisRotation(2, angle.z);
    // The order must match PushPosition, or boxes and drawn object part ways. Angles read back
    // from a body are extracted for z * y * x.
    ComposeModelMatrix(modelMatrix, position, rigidBody ? rz * ry * rx : rx * ry * rz);
    worldBox = TransformBox(modelMatrix, localBox);
    for (int s = 0; s < subCount; ++s) subs[s].worldBox = TransformBox(modelMatrix, subs[s].localBox);
}

void cObj::CalcNormals()
{
    for (int s = 0; s < subCount; ++s) {
        cSubObj& sub = subs[s];
        const int vertexCount = sub.vertexCount > 0 ? sub.vertexCount : 0;
        // Sums span all materials of the sub-object, so shading stays smooth where two materials
        // share a vertex.
        std::vector<cVertex> sums(vertexCount, cVertex{0, 0, 0});
        std::vector<int> uses(vertexCount, 0);
        for (int m = 0; sub.materials && m < sub.materialCount; ++m) {
            cMat& mat = sub.materials[m];
            for (int t = 0; t < mat.triCount; ++t) {
                int idx[3];
                cVertex n = {0, 0, 0};
                const bool usable = TriangleCorners(sub, mat, t, vertexCount, idx);
                if (usable) n = UnitNormal(sub.vertices[idx[0]], sub.vertices[idx[1]], sub.vertices[idx[2]]);
                // Clockwise front faces reverse the cross product's direction. The flip comes
                // before storing and accumulating so that face and vertex normals agree.
                if (frontFace == GL_CW) n = Negate(n);
                if (mat.faceNormals) mat.faceNormals[t] = n;
                if (usable) Accumulate(sums, uses, idx, n);
            }
        }
        if (sub.normals) StoreVertexNormals(sub, sums, uses);
    }
    // Tangent space is oriented by the vertex normals, so it is rebuilt only after they are
    // stored.
    if (ownerScene->dot3Enabled && normalMapped) CalcNormalMaps();
}

void cObj::CalcNormalMaps()
{
    if (!ownerScene->dot3Enabled || !normalMapped) return;
    for (int s = 0; s < subCount; ++s) {
        cSubObj& sub = subs[s];
        // Without texture coordinates or normals the limit is 0, which makes TriangleCorners
        // refuse every triangle before either array is read.
        const int limit = sub.uvs && sub.normals ? sub.uvCount : 0;
        for (int m = 0; sub.materials && m < sub.materialCount; ++m) {
            cMat& mat = sub.materials[m];
            ResetTangentSpace(mat);
            for (int t = 0; t < mat.triCount; ++t) {
                int idx[3];
                if (!TriangleCorners(sub, mat, t, limit, idx)) continue;
                for (int k = 0; k < 3; ++k) {
                    // Neighbours wrap around the triangle: for k = 0, prev is corner 2 and next is
                    // corner 1.
                    const int prev = idx[(k + 2) % 3], apex = idx[k], next = idx[(k + 1) % 3];
                    CalculateTSB(sub.vertices[prev], sub.vertices[apex], sub.vertices[next], sub.uvs[prev],
                                 sub.uvs[apex], sub.uvs[next], mat.tangents[3 * t + k], mat.binormals[3 * t + k],
                                 sub.normals[apex]);
                }
            }
        }
    }
}

void cObj::CalculateTSB(const cVertex& prev, const cVertex& apex, const cVertex& next, const cTex& prevUV,
                        const cTex& apexUV, const cTex& nextUV, cVertex& tangent, cVertex& binormal,
                        const cVertex& normal)
{
    const cVertex e0 = Sub(prev, apex), e2 = Sub(next, apex);
    const float du0 = prevUV.u - apexUV.u, dv0 = prevUV.v - apexUV.v;
    const float du2 = nextUV.u - apexUV.u, dv2 = nextUV.v - apexUV.v;
    // Each combination cancels one texture direction from the two edges. With next at (1,0,0), uv
    // (1,0), and prev at (0,1,0), uv (0,1), both relative to the apex, this gives (-1,0,0) and the
    // binormal (0,1,0); the counter-clockwise branch then turns the tangent to (1,0,0). Identical
    // texture coordinates leave both vectors zero.
    tangent = Normalized(Sub(Scale(e0, dv2), Scale(e2, dv0)));
    binormal = Normalized(Sub(Scale(e0, du2), Scale(e2, du0)));
    if (frontFace == GL_CW)
        binormal = Negate(binormal);
    else
        tangent = Negate(tangent);
    if (Dot(Cross(tangent, binormal), normal) < 0) {
        tangent = Negate(tangent);
        binormal = Negate(binormal);
    }
}

cVertex cObj::CalcCenter()
{
    // Corner 0 holds (minX, maxY, maxZ) and corner 6 (maxX, minY, minZ).
    const cVertex& a = localBox.v[0];
    const cVertex& b = localBox.v[6];
    // From -2 to 6 the middle is 2. An axis without extent reports 0, so Center asks for no shift
    // along it.
    const auto mid = [](float lo, float hi) { return hi - lo != 0 ? lo + (hi - lo) * 0.5f : 0.0f; };
    return {mid(a.x, b.x), mid(b.y, a.y), mid(b.z, a.z)};
}

void cObj::Center()
{
    // The centre comes from the stored local box, so CreateBoundBoxes must have run on the current
    // vertices beforehand.
    const cVertex c = CalcCenter();
    SetShift(-c.x, -c.y, -c.z);
    CalcNormals();
    // Local boxes must be rebuilt before UpdateBoundBoxes, which derives the world boxes from
    // them.
    CreateBoundBoxes();
    UpdateBoundBoxes();
}

void cObj::FastNormal(cVertex& a, cVertex& b, cVertex& c, cVertex& out)
{
    // The inputs are overwritten below, so the normal is finished in a local first. frontFace
    // plays no part here.
    const cVertex n = UnitNormal(a, b, c);
    out = n;
    a = b = c = n;
}

// The corners must be in the same space as the scene's planes; VisibilityTest passes world boxes.
bool cObj::BBoxTest(const cBox& box)
{
    return !frustum::AnyPlaneRejects(ownerScene->frustumPlanes, box.v, 8);
}

void cObj::VisibilityTest()
{
    // Without culling every flag is set again, so a sub-object hidden by an earlier test does not
    // stay hidden.
    if (!frustumCulling) {
        visible = 1;
        for (int s = 0; s < subCount; ++s) subs[s].visible = 1;
        return;
    }
    visible = BBoxTest(worldBox);
    // Sub-object flags keep their old values here; Place stops the drawing passes on the object's
    // own flag before they read them.
    if (!visible) return;
    for (int s = 0; s < subCount; ++s) subs[s].visible = BBoxTest(subs[s].worldBox);
}

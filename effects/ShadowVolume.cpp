#include "effects/ShadowVolume.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace shadowvolume {

namespace {

// An edge by the positions of its ends, the lesser end first, so that both directions give one key.
// -0 is stored as +0: the two compare equal, and the hash reads bits.
struct EdgeKey {
    float c[6];
    bool operator==(const EdgeKey& o) const { return std::equal(c, c + 6, o.c); }
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (float f : k.c) {
            h ^= std::bit_cast<uint32_t>(f);
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

bool Less(const cVertex& a, const cVertex& b)
{
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

bool Finite(const cVertex& p)
{
    return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
}

EdgeKey KeyOf(cVertex a, cVertex b)
{
    if (Less(b, a)) std::swap(a, b);
    return {{a.x + 0.0f, a.y + 0.0f, a.z + 0.0f, b.x + 0.0f, b.y + 0.0f, b.z + 0.0f}};
}

// One edge of one triangle, by the group of edges with its positions.
struct EdgeEnd {
    int group;
    int tri;
    int edge;
};

// The edges of every usable triangle, in triangle order; NaN never equals anything, so such edges match nothing.
int CollectEdges(const cSubObj& sub, const cMat& mat, std::vector<EdgeEnd>& ends)
{
    std::unordered_map<EdgeKey, int, EdgeKeyHash> groups;
    groups.reserve(3 * static_cast<size_t>(mat.triCount));
    for (int t = 0; t < mat.triCount; ++t) {
        if (!ValidTriangle(sub, mat, t)) continue;
        for (int e = 0; e < 3; ++e) {
            const cVertex& a = sub.vertices[mat.triangles[3 * t + e]];
            const cVertex& b = sub.vertices[mat.triangles[3 * t + (e + 1) % 3]];
            if (!Finite(a) || !Finite(b)) continue;
            const auto found = groups.try_emplace(KeyOf(a, b), static_cast<int>(groups.size())).first;
            ends.push_back({found->second, t, e});
        }
    }
    return static_cast<int>(groups.size());
}

// The triangle a link of `tri` goes to among the group's triangles (ascending, `tri` among them): the
// highest after it, else the highest before it, else none.
int LinkIn(const int* first, const int* last, int tri)
{
    if (last[-1] > tri) return last[-1];
    const int* at = std::lower_bound(first, last, tri);
    return at == first ? -1 : at[-1];
}

}  // namespace

bool ValidTriangle(const cSubObj& sub, const cMat& mat, int t)
{
    if (!sub.vertices || !mat.triangles || t < 0 || t >= mat.triCount) return false;
    const uint16_t* corners = mat.triangles + 3 * t;
    return corners[0] < sub.vertexCount && corners[1] < sub.vertexCount && corners[2] < sub.vertexCount;
}

void PairEdges(const cSubObj& sub, cMat& mat)
{
    if (!mat.triangles || mat.triCount <= 0) return;
    if (!mat.shadowCache) mat.shadowCache = new (std::nothrow) FaceLinks[mat.triCount];
    if (!mat.shadowCache) return;
    std::memset(static_cast<void*>(mat.shadowCache), 0xFF, sizeof(FaceLinks) * static_cast<size_t>(mat.triCount));
    std::vector<EdgeEnd> ends;
    ends.reserve(3 * static_cast<size_t>(mat.triCount));
    const int groupCount = CollectEdges(sub, mat, ends);
    // The triangles of each group side by side; ends come in triangle order, so each group's run ascends.
    std::vector<int> start(static_cast<size_t>(groupCount) + 1, 0);
    for (const EdgeEnd& end : ends) ++start[end.group + 1];
    for (int g = 0; g < groupCount; ++g) start[g + 1] += start[g];
    std::vector<int> fill(start.begin(), start.end() - 1);
    std::vector<int> tris(ends.size());
    for (const EdgeEnd& end : ends) tris[fill[end.group]++] = end.tri;
    for (const EdgeEnd& end : ends) {
        const int* first = tris.data() + start[end.group];
        const int* last = tris.data() + start[end.group + 1];
        mat.shadowCache[end.tri].neighbors[end.edge] = LinkIn(first, last, end.tri);
    }
}

void MarkLit(const cSubObj& sub, cMat& mat, const cVertex& light)
{
    if (!mat.shadowCache) return;
    for (int t = 0; t < mat.triCount; ++t) {
        bool lit = false;
        if (mat.faceNormals && ValidTriangle(sub, mat, t)) {
            const cVertex& n = mat.faceNormals[t];
            lit = n.x * light.x + n.y * light.y + n.z * light.z > 0;
        }
        mat.shadowCache[t].lit = lit ? 1 : 0;
    }
}

cVertex Extrude(const cVertex& p, const cVertex& light, int length)
{
    const float k = static_cast<float>(length);
    return {p.x + (p.x - light.x) * k, p.y + (p.y - light.y) * k, p.z + (p.z - light.z) * k};
}

}  // namespace shadowvolume

#include "objects/ObjFile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "objects/cObj.h"

namespace {

// The most vertices 16-bit triangle indices can reach.
constexpr size_t kIndexLimit = 65536;

// The text is read in pieces of this size (more while one line is longer), each line parsed once it is whole.
constexpr size_t kPieceSize = 1 << 20;

// The piece size for the open file: a smaller file is read in one piece of its size.
size_t PieceSize(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return kPieceSize;
    const long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length >= here ? std::clamp<size_t>(static_cast<size_t>(length - here), 1, kPieceSize) : kPieceSize;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && IsBlank(*p)) ++p;
    return p;
}

bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// Digits from p into value, at most limit of them; their number.
int Digits(const char*& p, const char* end, uint64_t& value, int limit)
{
    int n = 0;
    for (; p < end && IsDigit(*p) && n < limit; ++p, ++n) value = value * 10 + static_cast<unsigned>(*p - '0');
    return n;
}

// The common form of numbers in model files, [-]digits[.digits] with at most 7 digits before the point and 8
// after it, read quickly: the digits as an integer below 2^53 divided by a power of ten, one division of two
// exact doubles, rounds once, and with so few decimals the result cannot lie on a midpoint between two floats,
// so rounding it to float gives the float nearest the text, as from_chars does. False, with p unchanged, for
// every other form.
bool ParsePlainDecimal(const char*& p, const char* end, float& out)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    constexpr int kWhole = 7;
    constexpr int kDecimals = 8;
    const char* q = p;
    const bool negative = q < end && *q == '-';
    q += negative;
    uint64_t mantissa = 0;
    const int whole = Digits(q, end, mantissa, kWhole + 1);
    int decimals = 0;
    if (q < end && *q == '.') decimals = Digits(++q, end, mantissa, kDecimals + 1);
    const bool stops = q == end || (!IsDigit(*q) && *q != 'e' && *q != 'E' && *q != '.');
    if (whole + decimals == 0 || whole > kWhole || decimals > kDecimals || !stops) return false;
    const double value = static_cast<double>(mantissa) / kPowers[decimals];
    out = static_cast<float>(negative ? -value : value);
    p = q;
    return true;
}

// scanf's %f within the line: blanks skipped, then a number; false with p unchanged when none starts there.
bool ParseFloat(const char*& p, const char* end, float& out)
{
    const char* q = SkipBlanks(p, end);
    if (q + 1 < end && *q == '+' && q[1] != '-' && q[1] != '+') ++q;  // from_chars takes no plus sign
    if (ParsePlainDecimal(q, end, out)) {
        p = q;
        return true;
    }
    float value = 0;
    const auto [next, ec] = std::from_chars(q, end, value);
    if (ec == std::errc::invalid_argument) return false;
    if (ec == std::errc::result_out_of_range) value = std::strtof(q, nullptr);  // scanf's infinity or zero
    out = value;
    p = next;
    return true;
}

// Numbers in a row as "%f %f ..." reads them: the fields after the first that fails keep their value.
void ParseFloats(const char* p, const char* end, std::initializer_list<float*> fields)
{
    for (float* field : fields)
        if (!ParseFloat(p, end, *field)) return;
}

// scanf's %d within the line; values beyond 32 bits saturate.
bool ParseInt(const char*& p, const char* end, int64_t& out)
{
    const char* q = SkipBlanks(p, end);
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    const char* const digits = q;
    uint64_t value = 0;
    for (; q < end && IsDigit(*q); ++q)
        if (value <= INT32_MAX) value = value * 10 + static_cast<unsigned>(*q - '0');
    if (q == digits) return false;
    const auto magnitude = static_cast<int64_t>(std::min<uint64_t>(value, INT32_MAX + 1ULL));
    out = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
    p = q;
    return true;
}

// A face's index as a file-wide one counting from 0: positive ones count from the file's first entry,
// negative ones back from the last read so far; -1 for 0 or one naming an entry not read yet.
int32_t Resolve(int64_t index, size_t count)
{
    const auto n = static_cast<int64_t>(count);
    const int64_t i = index > 0 ? index - 1 : n + index;
    return index != 0 && i >= 0 && i < n ? static_cast<int32_t>(i) : -1;
}

int ClampedCount(size_t n)
{
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

// One sub-object being laid out: its vertices, a texture coordinate for each (more only where the file had
// more), and triangles over them.
struct SubBuild {
    std::vector<CVector3> vertices;
    std::vector<CVector2> coords;
    std::vector<int32_t> triangles;
};

// Texture coordinates are told apart by their bits, as they were read.
bool SameCoord(const CVector2& a, const CVector2& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A file vertex with one texture coordinate: one vertex of a sub-object.
struct PairKey {
    int32_t vertex;
    uint32_t u, v;
    bool operator==(const PairKey&) const = default;
};

struct PairHash {
    size_t operator()(const PairKey& k) const
    {
        const uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(k.vertex)) * 0x9E3779B97F4A7C15ULL) ^
                           ((static_cast<uint64_t>(k.u) << 32 | k.v) * 0xC2B2AE3D27D4EB4FULL);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

PairKey KeyOf(int32_t vertex, const CVector2& coord)
{
    PairKey key{vertex, 0, 0};
    std::memcpy(&key.u, &coord.u, sizeof key.u);
    std::memcpy(&key.v, &coord.v, sizeof key.v);
    return key;
}

// The coordinate a vertex has by position: the k-th "vt" of its object belongs to the object's k-th "v".
CVector2 PairedCoord(const t3DModel& model, int32_t vertex)
{
    const auto after = std::upper_bound(model.objects.begin(), model.objects.end(), vertex,
                                        [](int32_t v, const t3DObject& o) { return v < o.firstVertex; });
    const t3DObject& object = *(after - 1);
    const int32_t k = vertex - object.firstVertex;
    return k < object.coordCount ? model.coords[static_cast<size_t>(object.firstCoord + k)] : CVector2{0, 0};
}

// An object's own vertices keep their places, in file order, each with the coordinate of the first corner
// that uses it (its paired one when none does); every further (vertex, coordinate) pair its faces use,
// another coordinate on a seam or a vertex of an earlier object, is added after them once.
class ObjectLayout {
public:
    ObjectLayout(const t3DModel& model, const t3DObject& object) : model(model), object(object)
    {
        const auto own = static_cast<size_t>(object.vertexCount);
        const auto first = model.vertices.begin() + object.firstVertex;
        sub.vertices.assign(first, first + object.vertexCount);
        sub.coords.resize(own, CVector2{0, 0});
        const auto paired = std::min(own, static_cast<size_t>(object.coordCount));
        std::copy_n(model.coords.begin() + object.firstCoord, paired, sub.coords.begin());
        claimed.assign(own, 0);
    }

    SubBuild Build()
    {
        sub.triangles.reserve(3 * object.faces.size());
        for (const tFace& face : object.faces)
            for (const tCorner& c : face.corner) sub.triangles.push_back(Index(c));
        // Coordinates beyond the vertices stay as read while no pair was added.
        if (extra.empty() && object.coordCount > object.vertexCount) {
            const auto first = model.coords.begin() + object.firstCoord;
            sub.coords.insert(sub.coords.end(), first + object.vertexCount, first + object.coordCount);
        }
        return std::move(sub);
    }

private:
    int32_t Index(const tCorner& c)
    {
        const CVector2 coord = c.coord >= 0 ? model.coords[static_cast<size_t>(c.coord)] : PairedCoord(model, c.vertex);
        const int64_t k = static_cast<int64_t>(c.vertex) - object.firstVertex;
        if (k >= 0 && k < object.vertexCount) {
            if (!claimed[static_cast<size_t>(k)]) {
                claimed[static_cast<size_t>(k)] = 1;
                sub.coords[static_cast<size_t>(k)] = coord;
                return static_cast<int32_t>(k);
            }
            if (SameCoord(sub.coords[static_cast<size_t>(k)], coord)) return static_cast<int32_t>(k);
        }
        const auto [at, added] = extra.try_emplace(KeyOf(c.vertex, coord), static_cast<int32_t>(sub.vertices.size()));
        if (added) {
            sub.vertices.push_back(model.vertices[static_cast<size_t>(c.vertex)]);
            sub.coords.push_back(coord);
        }
        return at->second;
    }

    const t3DModel& model;
    const t3DObject& object;
    SubBuild sub;
    std::vector<char> claimed;
    std::unordered_map<PairKey, int32_t, PairHash> extra;
};

bool FitsIndices(const SubBuild& sub)
{
    return sub.vertices.size() <= kIndexLimit || std::all_of(sub.triangles.begin(), sub.triangles.end(), [](int32_t i) {
               return static_cast<size_t>(i) < kIndexLimit;
           });
}

// Whole triangles in file order, each part with the vertices its triangles use and no more than
// 16-bit indices can reach.
std::vector<SubBuild> Split(const SubBuild& whole)
{
    std::vector<SubBuild> parts;
    std::vector<int32_t> at(whole.vertices.size(), -1);  // each vertex's index in the current part
    std::vector<int32_t> inPart;
    for (size_t t = 0; t + 2 < whole.triangles.size(); t += 3) {
        const int32_t* tri = &whole.triangles[t];
        const int fresh = (at[tri[0]] < 0) + (at[tri[1]] < 0 && tri[1] != tri[0]) +
                          (at[tri[2]] < 0 && tri[2] != tri[0] && tri[2] != tri[1]);
        if (parts.empty() || parts.back().vertices.size() + fresh > kIndexLimit) {
            for (int32_t i : inPart) at[i] = -1;
            inPart.clear();
            parts.emplace_back();
        }
        SubBuild& part = parts.back();
        for (int k = 0; k < 3; ++k) {
            const int32_t i = tri[k];
            if (at[i] < 0) {
                at[i] = static_cast<int32_t>(part.vertices.size());
                part.vertices.push_back(whole.vertices[i]);
                part.coords.push_back(whole.coords[i]);
                inPart.push_back(i);
            }
            part.triangles.push_back(at[i]);
        }
    }
    return parts;
}

cSubObj Convert(const SubBuild& build)
{
    cSubObj sub{};
    cObj::FillReaderSub(sub, build.vertices.data(), ClampedCount(build.vertices.size()), build.coords.data(),
                        ClampedCount(build.coords.size()), 1);
    cMat& mat = sub.materials[0];
    cObj::FillReaderMat(mat, ClampedCount(build.triangles.size() / 3), {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1});
    std::copy(build.triangles.begin(), build.triangles.end(), mat.triangles);
    return sub;
}

// The sub-objects of one parsed object: one, or more when 16-bit indices cannot reach all its vertices.
void ConvertObject(std::vector<cSubObj>& out, const t3DModel& model, const t3DObject& object)
{
    const SubBuild whole = ObjectLayout(model, object).Build();
    if (FitsIndices(whole)) {
        out.push_back(Convert(whole));
        return;
    }
    for (const SubBuild& part : Split(whole)) out.push_back(Convert(part));
}

}  // namespace

CLoadObj::CLoadObj(FILE* f) : file(f), faceSeen(false), firstVertex(0), firstCoord(0)
{
}

void CLoadObj::ReadObjFile(t3DModel& model)
{
    // One byte more for a NUL after the text, so that every line ends at a line feed or a NUL.
    std::vector<char> buffer(PieceSize(file) + 1);
    size_t held = 0;  // the start of a line whose end is not read yet, moved to the front
    for (bool atEnd = false; !atEnd;) {
        if (held == buffer.size() - 1) buffer.resize(2 * buffer.size() - 1);
        const size_t got = std::fread(buffer.data() + held, 1, buffer.size() - 1 - held, file);
        atEnd = got == 0;
        const char* p = buffer.data();
        const char* const end = p + held + got;
        buffer[held + got] = '\0';
        for (;;) {
            const auto* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!eol) {
                if (atEnd && p < end) ReadLine(model, p, end);
                break;
            }
            ReadLine(model, p, eol);
            p = eol + 1;
        }
        held = atEnd ? 0 : static_cast<size_t>(end - p);
        std::memmove(buffer.data(), p, held);
    }
    FillInObjectInfo(model);
}

// Whole lines are consumed, however long: the tail of a long comment is not read as statements.
void CLoadObj::ReadLine(t3DModel& model, const char* line, const char* end)
{
    if (line == end) return;
    if (*line == 'v') {
        if (faceSeen) FillInObjectInfo(model);
        ReadVertexInfo(model, line + 1, end);
    } else if (*line == 'f') {
        ReadFaceInfo(model, line + 1, end);
    }
}

void CLoadObj::ReadVertexInfo(t3DModel& model, const char* p, const char* end)
{
    if (p == end) return;
    // File-wide indices must fit 32 bits.
    if (*p == ' ' && model.vertices.size() < INT32_MAX) {
        CVector3 v{};
        ParseFloats(p + 1, end, {&v.x, &v.y, &v.z});
        model.vertices.push_back(v);
    } else if (*p == 't' && model.coords.size() < INT32_MAX) {
        CVector2 t{};
        ParseFloats(p + 1, end, {&t.u, &t.v});
        model.coords.push_back(t);
    }
}

// Corners "v", "v/vt", "v/vt/vn" or "v//vn", up to the first that cannot be read; a face of n corners is
// the fan of n - 2 triangles from its first corner. The normal index is not used.
void CLoadObj::ReadFaceInfo(const t3DModel& model, const char* p, const char* end)
{
    faceSeen = true;
    corners.clear();
    int64_t index = 0;
    while (ParseInt(p, end, index)) {
        tCorner c{Resolve(index, model.vertices.size()), -1};
        if (p < end && *p == '/') {
            ++p;
            if (ParseInt(p, end, index)) c.coord = Resolve(index, model.coords.size());
            if (p < end && *p == '/') {
                ++p;
                ParseInt(p, end, index);
            }
        }
        corners.push_back(c);
    }
    for (size_t i = 2; i < corners.size(); ++i) {
        const tFace face{{corners[0], corners[i - 1], corners[i]}};
        if (face.corner[0].vertex >= 0 && face.corner[1].vertex >= 0 && face.corner[2].vertex >= 0)
            faces.push_back(face);
    }
}

void CLoadObj::FillInObjectInfo(t3DModel& model)
{
    t3DObject& object = model.objects.emplace_back();
    object.firstVertex = firstVertex;
    object.vertexCount = static_cast<int32_t>(model.vertices.size()) - firstVertex;
    object.firstCoord = firstCoord;
    object.coordCount = static_cast<int32_t>(model.coords.size()) - firstCoord;
    object.faces = std::move(faces);
    faces.clear();
    firstVertex = static_cast<int32_t>(model.vertices.size());
    firstCoord = static_cast<int32_t>(model.coords.size());
    faceSeen = false;
}

int cObj::OBJLoad(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    t3DModel model;
    CLoadObj(file).ReadObjFile(model);
    std::fclose(file);
    std::vector<cSubObj> read;
    for (const t3DObject& object : model.objects) ConvertObject(read, model, object);
    subCount = ClampedCount(read.size());
    subs = new cSubObj[subCount]();
    std::copy_n(read.begin(), subCount, subs);
    CalcNormals();
    return 1;
}

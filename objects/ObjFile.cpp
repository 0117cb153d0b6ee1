#include "objects/ObjFile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "objects/cObj.h"

namespace {

// The largest index a 16-bit triangle corner can hold is one below this.
constexpr int64_t kIndexLimit = 65536;

// The whole file and a NUL after it (for strtof), in a buffer left unfilled until read;
// a file that cannot be read gives what was read.
struct Text {
    std::unique_ptr<char[]> data;
    size_t size;
};

Text ReadAll(FILE* file)
{
    size_t capacity = 1 << 16;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0) capacity = static_cast<size_t>(length) + 1;
    }
    std::rewind(file);
    Text text{std::make_unique_for_overwrite<char[]>(capacity), 0};
    for (;;) {
        text.size += std::fread(text.data.get() + text.size, 1, capacity - text.size, file);
        if (text.size < capacity) break;
        auto grown = std::make_unique_for_overwrite<char[]>(capacity * 2);
        std::memcpy(grown.get(), text.data.get(), text.size);
        text.data = std::move(grown);
        capacity *= 2;
    }
    text.data[text.size] = '\0';
    return text;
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

// scanf's %f within the line: blanks skipped, then a number; false with p unchanged when none starts there.
bool ParseFloat(const char*& p, const char* end, float& out)
{
    const char* q = SkipBlanks(p, end);
    if (q + 1 < end && *q == '+' && q[1] != '-' && q[1] != '+') ++q;  // from_chars takes no plus sign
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
    for (; q < end && static_cast<unsigned char>(*q - '0') < 10; ++q)
        if (value <= INT32_MAX) value = value * 10 + static_cast<unsigned>(*q - '0');
    if (q == digits) return false;
    const auto magnitude = static_cast<int64_t>(std::min<uint64_t>(value, INT32_MAX + 1ULL));
    out = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
    p = q;
    return true;
}

// The rebased index, -1 when it leaves the range a face can keep.
int32_t Rebased(int64_t index, int64_t offset)
{
    const int64_t r = index - 1 - offset;
    return r >= 0 && r <= INT32_MAX ? static_cast<int32_t>(r) : -1;
}

bool FaceUsable(const tFace& face, int64_t limit)
{
    return std::all_of(face.vertIndex, face.vertIndex + 3, [limit](int32_t i) { return i >= 0 && i < limit; });
}

int ClampedCount(size_t n)
{
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

void ConvertObject(cSubObj& sub, const t3DObject& object)
{
    const int vertexCount = ClampedCount(object.vertices.size());
    cObj::FillReaderSub(sub, object.vertices.data(), vertexCount, object.uvs.data(), ClampedCount(object.uvs.size()),
                        1);
    // Corners must be vertices of this object and fit the 16-bit triangle indices.
    const int64_t limit = std::min<int64_t>(vertexCount, kIndexLimit);
    const auto usable = std::count_if(object.faces.begin(), object.faces.end(),
                                      [limit](const tFace& f) { return FaceUsable(f, limit); });
    cMat& mat = sub.materials[0];
    cObj::FillReaderMat(mat, ClampedCount(static_cast<size_t>(usable)), {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1});
    uint16_t* out = mat.triangles;
    uint16_t* const last = out + 3 * static_cast<size_t>(mat.triCount);
    for (auto f = object.faces.begin(); out != last; ++f)
        if (FaceUsable(*f, limit))
            for (int32_t i : f->vertIndex) *out++ = static_cast<uint16_t>(i);
}

}  // namespace

CLoadObj::CLoadObj(FILE* f) : file(f), uvSeen(false), faceSeen(false), fileVertexCount(0)
{
}

void CLoadObj::ReadObjFile(t3DModel& model)
{
    const Text text = ReadAll(file);
    const char* p = text.data.get();
    const char* const end = p + text.size;
    while (p < end) {
        const auto* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        ReadLine(model, p, eol);
        p = eol + 1;
    }
    FillInObjectInfo(model);
}

// Whole lines are consumed, however long: the tail of a long comment is not read as statements.
void CLoadObj::ReadLine(t3DModel& model, const char* line, const char* end)
{
    if (line == end) return;
    if (*line == 'v') {
        if (faceSeen) FillInObjectInfo(model);
        ReadVertexInfo(line + 1, end);
    } else if (*line == 'f') {
        ReadFaceInfo(line + 1, end);
    }
}

void CLoadObj::ReadVertexInfo(const char* p, const char* end)
{
    if (p == end) return;
    if (*p == ' ') {
        CVector3 v{};
        ParseFloats(p + 1, end, {&v.x, &v.y, &v.z});
        vertices.push_back(v);
        ++fileVertexCount;
    } else if (*p == 't') {
        CVector2 t{};
        ParseFloats(p + 1, end, {&t.u, &t.v});
        uvs.push_back(t);
        uvSeen = true;
    }
}

// "v/vt" corners once the object has texture coordinates, else bare "v"; the first three corners,
// and those not read stay 0. A negative index counts back from the vertices read so far.
void CLoadObj::ReadFaceInfo(const char* p, const char* end)
{
    int64_t corner[3] = {0, 0, 0};
    for (int64_t& v : corner) {
        int64_t coord = 0;
        if (!ParseInt(p, end, v)) break;
        if (!uvSeen) continue;
        if (p == end || *p != '/') break;
        ++p;
        if (!ParseInt(p, end, coord)) break;
    }
    tFace face;
    for (int k = 0; k < 3; ++k) {
        const int64_t v = corner[k] < 0 ? fileVertexCount + corner[k] + 1 : corner[k];
        face.vertIndex[k] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    faces.push_back(face);
    faceSeen = true;
}

// The rebasing takes the object's first face to start at the object's first vertex.
void CLoadObj::FillInObjectInfo(t3DModel& model)
{
    if (!faces.empty()) {
        const int64_t first = faces[0].vertIndex[0];
        const int64_t offset = first == 1 ? 0 : first - 1;
        for (tFace& f : faces)
            for (int32_t& i : f.vertIndex) i = Rebased(i, offset);
    }
    t3DObject& object = model.objects.emplace_back();
    object.hasTexture = !uvs.empty();
    object.vertices = std::move(vertices);
    object.uvs = std::move(uvs);
    object.faces = std::move(faces);
    vertices.clear();
    uvs.clear();
    faces.clear();
    uvSeen = false;
    faceSeen = false;
}

int cObj::OBJLoad(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    t3DModel model;
    CLoadObj(file).ReadObjFile(model);
    std::fclose(file);
    subCount = ClampedCount(model.objects.size());
    subs = new cSubObj[subCount]();
    for (int s = 0; s < subCount; ++s) ConvertObject(subs[s], model.objects[s]);
    CalcNormals();
    return 1;
}

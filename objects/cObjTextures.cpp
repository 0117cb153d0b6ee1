// The object's side of the texture table: a material's base texture and companions, baked lightmaps and the
// object's cube map, all found by name in the scene's data folder.
#include "objects/cObj.h"

#include <epoxy/gl.h>

#include <cstring>
#include <new>

#include "engine/cScene.h"
#include "engine/util.h"

namespace {

// Resolves the textures of one material at a time and keeps the resulting slot numbers in the
// object's materials, with 0 meaning no texture. LoadTextures clears the material, records its
// base name in a sorted table, then loads the base image and the companions that the scene's
// settings enable. LoadELightmap must run after it, because LoadTextures resets the lightmap slot.
// The cube map belongs to the whole object and is set separately.
constexpr int kNameSize = sizeof(TexSlot::fileName);
// A model file stores a name behind a length byte.
constexpr int kStoredNameSize = 256;

// Resource names never leave the data folder, and the texture table must be able to hold them.
bool SafeTextureName(const char* name)
{
    // The strict upper bound leaves room for the terminating zero. Two adjacent dots are refused
    // anywhere, so "a..b" fails too.
    const size_t length = std::strlen(name);
    return length > 0 && length < kNameSize && std::strpbrk(name, "/\\") == nullptr &&
           std::strstr(name, "..") == nullptr;
}

// "<base><suffix>" when it fits the texture table, else empty.
bool CompanionName(char (&out)[kNameSize], const char* base, const char* suffix)
{
    return util_FormatPath(out, sizeof out, "%s%s", base, suffix);
}

int16_t Companion(cScene& scene, const char* base, const char* suffix)
{
    char name[kNameSize];
    if (!CompanionName(name, base, suffix)) return 0;
    return static_cast<int16_t>(scene.LoadTexture(name, GL_REPEAT, false));
}

int16_t CompanionBump(cScene& scene, const char* base)
{
    char name[kNameSize];
    if (!CompanionName(name, base, "_BUMP")) return 0;
    return static_cast<int16_t>(scene.LoadBumpmap(name));
}

// Leaves the object's hasTransparency and normalMapped alone, as other materials may have set
// them.
void ClearTextureSlots(cMat& mat)
{
    mat.texBase = mat.texBump = mat.texBump2 = mat.texNormal = mat.texSpecular = mat.texEnv = mat.texLightmap = 0;
    mat.isTransparent = false;
}

}  // namespace

struct cObj::TextureNames::Entry {
    int32_t sub;
    int32_t mat;
    char name[kStoredNameSize];
};

cObj::TextureNames::~TextureNames()
{
    delete[] entries;
}

// Entries stay sorted by sub-object, then material; readers add them in that order.
int cObj::TextureNames::Find(int sub, int mat) const
{
    // Binary search for the first entry not below the key. With keys (0,0), (0,2), (1,0), looking
    // for (0,1) gives 1, which is where Set would insert it.
    int low = 0;
    int high = count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const Entry& e = entries[mid];
        if (e.sub < sub || (e.sub == sub && e.mat < mat))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool cObj::TextureNames::Set(int sub, int mat, const char* name)
{
    const int at = Find(sub, mat);
    const bool present = at < count && entries[at].sub == sub && entries[at].mat == mat;
    char kept[kStoredNameSize];
    // Formatted into a local buffer first, because name may point into this table (Get returns
    // such pointers) and the steps below move or free entries.
    if (!util_FormatPath(kept, sizeof kept, "%s", name)) {
        // A name that doesn't fit also removes the old entry, so Get returns null instead of a
        // stale name.
        if (present) {
            std::memmove(entries + at, entries + at + 1, sizeof(Entry) * static_cast<size_t>(count - at - 1));
            --count;
        }
        return false;
    }
    if (!present) {
        if (count == capacity) {
            const int grown = capacity == 0 ? 16 : capacity * 2;
            Entry* larger = new (std::nothrow) Entry[static_cast<size_t>(grown)];
            // Nothing has been changed yet, so a failed allocation leaves the old table usable.
            if (larger == nullptr) return false;
            if (count > 0) std::memcpy(larger, entries, sizeof(Entry) * static_cast<size_t>(count));
            delete[] entries;
            entries = larger;
            capacity = grown;
        }
        std::memmove(entries + at + 1, entries + at, sizeof(Entry) * static_cast<size_t>(count - at));
        ++count;
        entries[at].sub = sub;
        entries[at].mat = mat;
    }
    std::memcpy(entries[at].name, kept, sizeof kept);
    return true;
}

const char* cObj::TextureNames::Get(int sub, int mat) const
{
    const int at = Find(sub, mat);
    // Find may return count or the position of a larger key, so both are checked. The pointer is
    // only good until the table next changes.
    return at < count && entries[at].sub == sub && entries[at].mat == mat ? entries[at].name : nullptr;
}

void cObj::TextureNames::Clear()
{
    // Keeps the allocation and capacity for reuse; the destructor frees them.
    count = 0;
}

const char* cObj::BaseTextureName(int sub, int mat) const
{
    return textureNames.Get(sub, mat);
}

void cObj::LoadTextures(int sub, int mat, const char* base, const char* file)
{
    if (base == nullptr || sub < 0 || sub >= subCount || mat < 0 || mat >= subs[sub].materialCount) return;
    cMat& m = subs[sub].materials[mat];
    ClearTextureSlots(m);
    // Recorded before the safety check, so a refused name can still be read back through
    // BaseTextureName.
    textureNames.Set(sub, mat, base);
    // Only the base image comes from file; companion names are always built from base.
    if (file == nullptr) file = base;
    if (!SafeTextureName(base) || !SafeTextureName(file)) return;
    cScene& scene = *ownerScene;
    m.texBase = static_cast<int16_t>(scene.LoadTexture(file, GL_REPEAT, false));
    if (m.texBase != 0 && scene.ValidTexture(m.texBase) && scene.texSlots[m.texBase].channels == 4) {
        m.isTransparent = true;
        hasTransparency = true;
    }
    if (scene.lightmapsEnabled) m.texLightmap = Companion(scene, base, "_LITE");
    if (scene.envMapsEnabled) m.texEnv = Companion(scene, base, "_ENV");
    if (scene.dot3Enabled) {
        m.texNormal = Companion(scene, base, "_NORMAL");
        // Without a normal map, the specular map fills both slots, which also rules out the bump
        // map below.
        if (m.texNormal == 0) m.texNormal = m.texSpecular = Companion(scene, base, "_SPECULAR");
        if (m.texNormal != 0) normalMapped = true;
    }
    if (scene.bumpEnabled && m.texNormal == 0) {
        m.texBump = CompanionBump(scene, base);
        // The second bump texture is taken from the next slot, so 7 gives 8.
        if (m.texBump != 0) m.texBump2 = static_cast<int16_t>(m.texBump + 1);
    }
}

void cObj::LoadELightmap(int sub, int mat)
{
    if (!ownerScene->lightmapsEnabled || sub < 0 || sub >= subCount || mat < 0 || mat >= subs[sub].materialCount)
        return;
    cMat& m = subs[sub].materials[mat];
    // Without its own lightmap coordinates, the material keeps the lightmap LoadTextures found.
    if (m.extendedLightmapCoords == nullptr) return;
    char name[kNameSize];
    // For modelName "crate", sub 1 and mat 2 this asks for "crate_12_LITE". The result replaces
    // the earlier lightmap even when it is 0.
    m.texLightmap = util_FormatPath(name, sizeof name, "%s_%d%d_LITE", modelName, sub, mat)
                        ? static_cast<int16_t>(ownerScene->LoadTexture(name, GL_REPEAT, false))
                        : 0;
}

void cObj::LoadCubemap()
{
    char name[kNameSize];
    cubeMap = util_FormatPath(name, sizeof name, "%s_CUBEMAP", modelName) ? ownerScene->SetCubemap(name, false) : 0;
}

int cObj::SetCubemap(const char* name)
{
    // Passing null drops the current cube map.
    cubeMap = name != nullptr ? ownerScene->SetCubemap(name, false) : 0;
    return cubeMap;
}

// The scene's mesh object: sub-objects with vertex arrays and materials, its transform and flags.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/types.h"

class cScene;
class btCollisionShape;
class btRigidBody;

// Shadow-volume adjacency of one triangle: the triangle across each edge (-1 none) and whether it faced the light.
// A new cache is filled with 0xFF bytes: every neighbour -1.
struct FaceLinks {
    int32_t neighbors[3];  // across edge e, from corner e to corner (e + 1) mod 3, in the same material
    uint8_t lit;           // low byte of the fourth word; the other three carry nothing
    uint8_t unused[3];
};
static_assert(sizeof(FaceLinks) == 16);

// Material texture slot numbers used by SetTexture and RenderSingleTex.
enum TexLayer { LAYER_COLOR = -1, LAYER_BASE = 0, LAYER_ENV = 1, LAYER_LIGHTMAP = 2, LAYER_BUMP = 3, LAYER_NORMAL = 4 };

// Type byte of a model file of the engine's own format; 0 is the only value written or accepted.
enum gfx_type : uint8_t { GFX_TYPE_MESH = 0 };

// One material of a sub-object; every array is owned by the object.
struct cMat {
    uint16_t* triangles;  // three vertex indices per triangle
    cVertex* faceNormals;
    int32_t triCount;
    cColor ambient;
    cColor diffuse;  // alpha is the opacity; exactly 0 is not drawn
    cColor specular;
    float shininess[4];
    int16_t texBase;
    int16_t texBump;
    int16_t texBump2;
    int16_t texNormal;
    int16_t texSpecular;
    int16_t texEnv;
    int16_t texLightmap;
    bool isTransparent;
    cTexI* extendedLightmapCoords;  // 3 per triangle or null
    cVertex* tangents;              // 3 per triangle or null
    cVertex* binormals;             // 3 per triangle or null
    FaceLinks* shadowCache;         // 1 per triangle or null
};

// One part of an object: vertex arrays indexed by vertex, and its materials.
struct cSubObj {
    cVertex* vertices;
    cTex* uvs;
    cMat* materials;
    cVertex* normals;
    int32_t vertexCount;
    int32_t uvCount;
    int32_t materialCount;
    cBox localBox;
    cBox worldBox;
    int16_t visible;
    int32_t blendMode;
    char subName[12];
};

struct PickColor {
    uint8_t r, g, b, a;
};

constexpr int MODEL_NAME_SIZE = 260;

class cObj {
public:
    explicit cObj(cScene* scene);
    ~cObj();
    cObj(const cObj&) = delete;
    cObj& operator=(const cObj&) = delete;

    // Loading.
    int Load(const char* name, bool center);

    // Transform setters: z is stored negated.
    void SetPosition(float x, float y, float z);
    void SetPosition(const cVertex& p);
    void SetPosition(float x, float y, float z, float ax, float ay, float az);
    void SetPosition(const cVertex& p, const cVertex& a);
    void SetAngle(float x, float y, float z);
    void SetRotation(float x, float y, float z);
    void SetAngleWorld(float x, float y, float z);
    void SetRotationWorld(float x, float y, float z);

    // Geometry edits.
    void SetScale(const cVertex& factors);
    void SetScale(float x, float y, float z);
    void SetScale(float s);
    void SetShift(float x, float y, float z);
    void SetShift(const cVertex& offset);
    void TranslateVertices(float x, float y, float z);

    // Flags and values.
    void SetActive(bool on);
    void SetFog(bool on);
    void SetLight(bool lit);
    void SetEnvMode(bool additive);
    void SetTest(bool on);
    void SetMask(bool on);
    void SetAlphaTest(bool on);
    void SetShadowMap(bool on);
    void SetTransparent(bool on);
    void SetSmooth(bool on);
    void SetFixed(int16_t mode);
    void SetDrawMode(bool solid);
    void SetScaleMatrix(bool on, float x, float y, float z);
    void SetBumpLevel(float level);
    void SetSpecularColor(float r, float g, float b);
    void SetPickColor(uint8_t r, uint8_t g, uint8_t b);
    void SetShader(bool vertex, int program);
    void SetGLSLShader(int program);
    void SetCull(int mode);
    void SetBlendMode(int sub, int mode);

    // Material colours.
    void SetColor(float r, float g, float b);
    void SetColor(float r, float g, float b, float a);
    void SetColor(const cColor& color);
    void SetAlpha(float a);
    void SetMaterialColor(int sub, int mat, float r, float g, float b, float a);
    void SetAmbient(float r, float g, float b);
    void SetSpecular(float r, float g, float b);
    void SetShininess(float a, float b, float c);

    // Textures.
    void SetDefaultTexture(int handle);
    void SetTexture(int handle, int layer);
    void SetMaterialTexture(int sub, int mat, int handle);

    // Queries and links.
    int GetObjectsCount() const;
    char* GetName(int sub);
    int GetBBox(int sub, cBox& out) const;
    void SetRange(int start, int end, int speed);
    void UpdateVBOs(int) {}
    void GenerateVBOs() {}
    void DeleteVBOs() {}
    void Checksum() {}

    // Bounds, normals and culling.
    void CreateBoundBoxes();
    void UpdateBoundBoxes();
    void CalcNormals();
    void CalcNormalMaps();
    void CalculateTSB(const cVertex& prev, const cVertex& apex, const cVertex& next, const cTex& prevUV,
                      const cTex& apexUV, const cTex& nextUV, cVertex& tangent, cVertex& binormal,
                      const cVertex& normal);
    cVertex CalcCenter();
    void Center();
    void FastNormal(cVertex& a, cVertex& b, cVertex& c, cVertex& out);
    bool BBoxTest(const cBox& box);
    void VisibilityTest();

    // Procedural builders.
    // BuildGrid and BuildCube make a new object in the scene's first free slot: its slot, or -1.
    int BuildGrid(float halfWidth, float halfHeight, int n, const char* texName);
    int BuildCube(float halfSide, const char* texName);
    // Replaces this object's geometry by one zeroed sub-object; 1, or 0 for counts out of range.
    int BuildStruct(int vertexCount, int triCount);

    // Engine model format.
    // Reads a model file into this object (any earlier geometry is released): 1 when read; 0 when it cannot be
    // opened, its type byte is not 0 (the object is then untouched) or it is malformed (the object is left
    // without sub-objects). Files of version 0 and 1 are rewritten in place as version 2 once read.
    int GFXLoad(const char* path);
    // Writes the object in version 2 after replacing the last three characters of path (in place) by "gfx".
    // The file is written beside the target and renamed over it, so a failure leaves an existing file as it was:
    // 1 when written, 0 when the path is shorter than 3 characters, unwritable, or a write fails.
    int GFXWrite(char* path, gfx_type type);
    // The four header fields at the file's position; 1, or 0 when a write fails.
    int WriteHeader(FILE* file, gfx_type type);
    // Reads the four header fields: the type byte, or 255 when the header is cut short. swapped tells whether
    // the first magic byte differs from 'I', i.e. whether the file's fields are byte-reversed.
    unsigned char ReadHeader(FILE* file, bool& swapped, unsigned char& version);
    void DeleteExtendedLightmapCoords();

    // 3DS and OBJ readers.
    int TDSLoad(const char* path);
    int OBJLoad(const char* path);
    // The arrays the renderer indexes are consistent: every triangle index below its vertexCount,
    // uvCount 0 or at least vertexCount, normals present; reads every element so a sanitizer sees short arrays.
    bool GeometryConsistent() const;
    // A reader's vertex arrays: uvs beyond uvCount (all of them when there are none) padded with
    // zeros up to vertexCount, normals left for CalcNormals, materialCount zeroed materials.
    static void FillReaderSub(cSubObj& sub, const cVertex* vertices, int vertexCount, const cTex* uvs, int uvCount,
                              int materialCount);
    // A reader's material: its colours and room for triCount triangles and their face normals.
    static void FillReaderMat(cMat& mat, int triCount, const cColor& ambient, const cColor& diffuse,
                              const cColor& specular);

    // Material textures.
    // Fills the seven texture slots of material mat of sub-object sub from a base-texture name given by a model
    // file: the base image, then with the scene's switches its companions "<base>_LITE", "_ENV", "_NORMAL" (else
    // "_SPECULAR" into both texNormal and texSpecular) and "_BUMP" (texBump2 = texBump + 1), each 0 when missing.
    // A 4-channel base marks the material and the object transparent; a normal or specular map sets normalMapped.
    // The name is kept for the model writer even when nothing loads. A name holding '/', '\\' or "..", or too long
    // for the texture table, loads nothing. Indices outside the object or a null name do nothing. Only the
    // texture slots, isTransparent and the two object flags are written; a slot missing its image reads 0.
    // A file name given as well is what the base image is read from instead of base (the companions keep base).
    void LoadTextures(int sub, int mat, const char* base, const char* file = nullptr);
    // With the scene's lightmaps on, a material with extended lightmap coordinates takes the baked lightmap
    // "<modelName>_<sub><mat>_LITE" (0 when missing).
    void LoadELightmap(int sub, int mat);
    void LoadCubemap();
    // cubeMap = the scene's cube map of that name (not global); returns it.
    int SetCubemap(const char* name);
    // The base-texture name LoadTextures was last given for that material, or null.
    const char* BaseTextureName(int sub, int mat) const;

    // Base-texture names by material, kept for the model writer.
    class TextureNames {
    public:
        TextureNames() : entries(nullptr), count(0), capacity(0) {}
        ~TextureNames();
        TextureNames(const TextureNames&) = delete;
        TextureNames& operator=(const TextureNames&) = delete;
        // false when the name is not kept: longer than a model file can store (255), or no memory.
        bool Set(int sub, int mat, const char* name);
        const char* Get(int sub, int mat) const;
        void Clear();

    private:
        struct Entry;
        int Find(int sub, int mat) const;
        Entry* entries;
        int32_t count;
        int32_t capacity;
    };
    TextureNames textureNames;

    // Drawing.
    // The caller has the view transform loaded, the vertex, normal and texture-coordinate arrays enabled and
    // 2D texturing on. Render draws the opaque (false) or transparent (true) materials; it and RenderSingleTex
    // return 1 when drawn, 0 when inactive or outside the view.
    int Render(bool transparentPass);
    // Flat, unlit drawing of one TexLayer (the effects' silhouettes); mode 1 with LAYER_COLOR draws black.
    int RenderSingleTex(int layer, int mode);
    // Pushes the modelview matrix and applies the object's transform; balance with PopPosition.
    void PushPosition();
    void PopPosition();
    // The texture-stage passes of one material, by index: 0 when refused or the indices address nothing.
    int ApplyCombinedARB(int sub, int mat);
    int ApplyNormalMap(int sub, int mat);
    int ApplySpecularMap(int sub, int mat);
    int ApplyBumpmap(int sub, int mat);
    int ApplySecondaryLightmap(int sub, int mat);
    int ApplyLightmap(int sub, int mat);
    int ApplyEnvmap(int sub, int mat);
    // Light slot 0's stored position in model coordinates, (0, 0, 0) when the slot is empty.
    cVertex LightInObjectSpace() const;
    // A world point in model coordinates: the model matrix's translation taken off, then its rotation part
    // transposed (exact for unscaled objects).
    cVertex ToObjectSpace(const cVertex& p) const;
    // Around one of the scene's object passes: between the two only object draws touch GL, so a draw need not
    // reset the texture units the previous one left reset.
    static void BeginObjectPass();
    static void EndObjectPass();
    // Debug displays of the scene's geometry mode.
    void ShowBoundingBoxes();
    void ShowVerticesID();
    void ShowFacesID();

    // Physics.
    // Gives the object a shape (kind 0 plane, 1 box, 2 sphere, 4 convex hull; sized from the local box times s,
    // the hull unscaled) and a body of that mass in the scene's world, starting at the stored transform.
    // Nothing is built without a world, without vertices, for another kind or for a zero plane normal;
    // a body the object already has is released first.
    void PhysicCreateObject(int kind, int mass, float s);
    // Copies a dynamic body's transform into the stored position and angles (angles for the z, y, x order).
    void PhysicGetPos();
    // Moves the body to the stored position and angles as at creation; velocities stay.
    void PhysicSetPos();
    // The body setters do nothing for an object without a body.
    void PhysicSetDamping(float linear, float angular);
    void PhysicSetRestitution(float restitution);
    void PhysicSetFriction(float friction);
    // Replaces both velocities.
    void PhysicApplyVelocity(float lx, float ly, float lz, float ax, float ay, float az);
    // The point is relative to the centre of mass.
    void PhysicApplyImpulse(float ix, float iy, float iz, float px, float py, float pz);
    void PhysicApplyForce(float fx, float fy, float fz, float px, float py, float pz);
    void PhysicSetGravity(float x, float y, float z);
    // true: never deactivated; false: put to sleep.
    void PhysicSetActivationState(bool alwaysActive);
    void PhysicSetBodyAngularVelocity(float x, float y, float z);
    // Deletes the body with its motion state and the shape, taking the body out of the world when there is one.
    void PhysicRelease();

    // Picking.
    // Draws every sub-object in the pick colour: 1, or 0 without drawing when inactive or the pick red is 0.
    int PickRender();

    btCollisionShape* collisionShape = nullptr;
    btRigidBody* rigidBody = nullptr;
    bool staticBody = true;
    float scaleFactors[3] = {1, 1, 1};
    cVertex position{};
    cVertex angle{};
    cVertex worldAngle{};
    float modelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cColor specularColor = {0.75f, 0.75f, 0.75f, 1};
    int32_t subCount = 0;
    cSubObj* subs = nullptr;
    int32_t drawPrimitive;
    PickColor pickColor = {0, 0, 0, 255};
    bool active = false;
    cScene* ownerScene;
    int32_t deformIndex = -1;
    bool scaleMatrix = false;
    int32_t vertexProgram = -1;
    int32_t fragmentProgram = -1;
    int32_t glslProgram = -1;
    int32_t radFov = 120;
    int32_t radSubDiv = 1;
    bool frustumCulling = true;
    bool depthWrite = true;
    bool alphaTest = false;
    bool unlit = true;
    bool envAdditive = true;
    bool shadowMapped = false;
    bool fogged = true;
    bool smoothShading = true;
    int16_t visible = 0;
    bool hasTransparency = false;
    bool normalMapped = false;
    bool csgOperand = false;
    int16_t fixedMode = 0;
    int32_t cubeMap = 0;
    int32_t frontFace;
    cBox localBox{};
    cBox worldBox{};
    bool moved = true;
    float bumpLevel = 0.008f;
    char modelName[MODEL_NAME_SIZE] = {};

private:
    // The body transform of the last read-back (as an OpenGL matrix) and the position and angles it gave.
    float readBackMatrix[16] = {};
    cVertex readBackPosition{};
    cVertex readBackAngle{};

    void ReleaseGeometry();
    void ReleasePrograms();
    bool ProgramInUseElsewhere(int program, bool glsl) const;
    void AfterGeometryEdit();
    void MarkTransparent();
    template <class F>
    void ForEachMaterial(F&& f);
    bool TryLoad(const char* name, const char* extension, int (cObj::*reader)(const char*));
};

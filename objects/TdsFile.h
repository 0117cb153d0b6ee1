// The 3D Studio chunk reader: walks a .3ds file into temporary scene records for cObj::TDSLoad.
#pragma once

#include <cstdint>

#include "engine/types.h"

constexpr int TDS_NAME_SIZE = 80;      // material, face-group and texture names: 79 characters
constexpr int TDS_OBJ_NAME_SIZE = 16;  // object names: 15 characters

struct H3dsRGBColor {
    float r, g, b;
};

// One material of the file; the list always ends with an empty record.
struct H3dsMaterial {
    H3dsMaterial* prev;
    H3dsMaterial* next;
    char* name;     // TDS_NAME_SIZE bytes, null until a name chunk is read
    char* texName;  // TDS_NAME_SIZE bytes, null until a map file-name chunk is read (or when it did not fit)
    H3dsRGBColor ambient;
    H3dsRGBColor diffuse;
    H3dsRGBColor specular;
    float transparency;
    int32_t twoSided;
};

// The faces of a mesh that use one material; a mesh's list always ends with an empty group.
struct H3dsFaceGroup {
    H3dsFaceGroup* next;
    H3dsFaceGroup* prev;
    H3dsMaterial* material;  // null when the name matched no earlier material
    int32_t faceCount;
    uint16_t* faces;  // indices into the mesh's faces, not yet checked against them
};

struct H3dsMeshObj {
    int32_t faceCount;
    int32_t vertexCount;
    int32_t uvCount;
    int32_t hasMatrix;
    uint16_t (*faces)[4];  // a, b, c, flags; vertex indices not yet checked
    cVertex* vertices;
    cTex* uvs;
    float matrix[12];
    char name[TDS_OBJ_NAME_SIZE];
    // On the heap rather than inside the record, so that growing the mesh array moves no group.
    H3dsFaceGroup* firstGroup;
    H3dsFaceGroup* lastGroup;
};

struct H3dsScene {
    int32_t meshCount;
    int32_t meshCapacity;
    H3dsMeshObj* meshes;
    H3dsMaterial firstMaterial;
};

// A new scene record read from the open file (a FILE*) at its current position, or null when the
// file is null, mode is not 0 or the file is not a well-formed 3DS file. Release it with TDS_FreeScene.
H3dsScene* TDS_ReadScene(void* file, int mode, void* unused);
// Releases every array, group and material of the record, then the record; null is allowed.
void TDS_FreeScene(H3dsScene* scene);

// The Wavefront OBJ reader: parses a whole .obj text into objects for cObj::OBJLoad.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/types.h"

// The engine's own value types, so that parsed lists copy straight into a sub-object.
using CVector3 = cVertex;
using CVector2 = cTex;

// One triangle; after its object is closed the indices count from the object's first vertex,
// and -1 marks one that no rebasing can bring into range.
struct tFace {
    int32_t vertIndex[3];
};

// What the file gave between two object breaks: a "v" line after a face starts the next object.
struct t3DObject {
    std::vector<CVector3> vertices;
    std::vector<CVector2> uvs;  // paired with the vertices by their order in the file
    std::vector<tFace> faces;
    bool hasTexture;
};

struct t3DModel {
    std::vector<t3DObject> objects;
};

class CLoadObj {
public:
    explicit CLoadObj(FILE* file);
    // Reads the whole open file; every file yields at least one object, an empty one when nothing was read.
    void ReadObjFile(t3DModel& model);

private:
    void ReadLine(t3DModel& model, const char* line, const char* end);
    // The rest of a line that began with "v" or "f", up to end (its line feed).
    void ReadVertexInfo(const char* p, const char* end);
    void ReadFaceInfo(const char* p, const char* end);
    void FillInObjectInfo(t3DModel& model);

    FILE* file;
    std::vector<CVector3> vertices;
    std::vector<tFace> faces;
    std::vector<CVector2> uvs;
    bool uvSeen;
    bool faceSeen;
    int64_t fileVertexCount;  // vertices of the whole file so far: what relative indices count back from
};

// The Wavefront OBJ reader: parses a whole .obj text into objects for cObj::OBJLoad.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/types.h"

// The engine's own value types, so that parsed lists copy straight into a sub-object.
using CVector3 = cVertex;
using CVector2 = cTex;

// One corner of a triangle, as file-wide indices counting from 0.
struct tCorner {
    int32_t vertex;
    int32_t coord;  // -1 when the corner names no texture coordinate
};

// One triangle of a face's fan; only triangles whose corners all name read vertices are kept.
struct tFace {
    tCorner corner[3];
};

// What the file gave between two object breaks: a "v" line after a face starts the next object.
// Its own vertices and texture coordinates are ranges of the model's file-wide lists.
struct t3DObject {
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstCoord;
    int32_t coordCount;
    std::vector<tFace> faces;
};

struct t3DModel {
    std::vector<CVector3> vertices;  // every "v" line of the file
    std::vector<CVector2> coords;    // every "vt" line of the file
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
    void ReadVertexInfo(t3DModel& model, const char* p, const char* end);
    void ReadFaceInfo(const t3DModel& model, const char* p, const char* end);
    void FillInObjectInfo(t3DModel& model);

    FILE* file;
    std::vector<tFace> faces;
    std::vector<tCorner> corners;  // of the face being read
    bool faceSeen;
    int32_t firstVertex;  // where the current object's lists start
    int32_t firstCoord;
};

// The plain value types shared by the whole engine: vertices, texture coordinates, colours and boxes.
#pragma once

#include <cstdint>

struct cVertex {
    float x, y, z;
};

struct cTex {
    float u, v;
};

struct cColor {
    float red, green, blue, alpha;
};

// Eight corners: (minX, maxY, maxZ), (maxX, maxY, maxZ), (maxX, minY, maxZ), (minX, minY, maxZ),
// then the same four with minZ. A world box keeps this order after its corners are transformed.
struct cBox {
    cVertex v[8];
};

// Baked lightmap coordinate of a triangle corner, sent to GL as four integers.
struct cTexI {
    int32_t x, y, r, q;
};

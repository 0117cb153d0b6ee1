// One entry of the scene's texture table.
#pragma once

#include <cstdint>

constexpr int MAX_TEXTURES = 255;

struct TexSlot {
    uint32_t texId;      // OpenGL texture name, 0 when none was generated
    char fileName[255];  // name the texture is known by; empty when free
    uint8_t channels;    // bytes per uploaded pixel
    uint8_t inUse;       // 1 while the entry holds a texture
    int16_t texHeight;
    int16_t texWidth;
};

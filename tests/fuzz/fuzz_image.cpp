// libFuzzer target: arbitrary bytes through the image decoder the texture table uses, without GL.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<uint8_t[]> pixels(LoadImageMemory(data, size, nullptr, &width, &height, &channels, 0));
    if (!pixels) return 0;
    // Reading every byte the outputs promise lets the sanitizer catch a buffer that is too short.
    size_t count = static_cast<size_t>(width) * height * channels;
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = sum + pixels[i];
    return 0;
}

// libFuzzer target: arbitrary bytes through the image decoder the texture table uses, without GL.
// The name hint ends in ".tga", so that bytes without a magic of their own are tried as the one
// format that has none; a positive size limit keeps the rescale of every picture that decodes small,
// and pictures whose header claims many pixels are only header-checked: a run-length BMP claims
// millions in a few bytes, and decoding them would make the input anything but cheap.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ImageFile.h"
#include "engine/ImageHeader.h"
#include "tests/fuzz/FuzzModel.h"

namespace {

constexpr int kSizeLimit = 16;
constexpr uint64_t kMostPixels = uint64_t{1} << 18;
constexpr const char* kNameHint = "input.tga";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageHeader header{};
    const bool readable = ReadImageHeader(data, size, kNameHint, header);
    if (readable && uint64_t{header.width} * header.height > kMostPixels) return 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<uint8_t[]> pixels(LoadImageMemory(data, size, kNameHint, &width, &height, &channels, kSizeLimit));
    if (!pixels) {
        Require(width == 0 && height == 0 && channels == 0);
        return 0;
    }
    // Only what the engine's own header check passed reaches a decoder.
    Require(readable);
    // Rescaled below the limit, or at its own size when the rescale failed.
    Require((width <= kSizeLimit && height <= kSizeLimit) ||
            (static_cast<uint32_t>(width) == header.width && static_cast<uint32_t>(height) == header.height));
    Require(channels == 1 || channels == 3 || channels == 4);
    // Reading every byte the outputs promise lets the sanitizer catch a buffer that is too short.
    size_t count = static_cast<size_t>(width) * height * channels;
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = sum + pixels[i];
    return 0;
}

// Makes the lightmap baker's mask "lambert.png" in the folder given (default: resources/): a black
// 64 x 64 RGBA image whose alpha is 255 (1 - cos t), t being the angle between the view axis and the ray
// through the pixel in a square 120 degree view. Blended over a sampling view with (SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA) it weights each pixel by cos t, the share of light a surface takes from that ray.
//
// Build with the VORASTA_BUILD_TOOLS option; run: make_lambert [output folder]
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kSide = 64;
// tan 60 degrees: half of the baker's default 120 degree field of view.
const double kHalfViewTangent = std::sqrt(3.0);

BYTE Alpha(int x, int y)
{
    // Pixel centres in normalised device units, -1..1 over the view.
    const double u = (x + 0.5) * 2.0 / kSide - 1.0;
    const double v = (y + 0.5) * 2.0 / kSide - 1.0;
    const double spread = (u * u + v * v) * kHalfViewTangent * kHalfViewTangent;
    const double cosine = 1.0 / std::sqrt(1.0 + spread);
    return static_cast<BYTE>(std::lround(255.0 * (1.0 - cosine)));
}

bool WriteLambert(const std::string& folder)
{
    FIBITMAP* image = FreeImage_Allocate(kSide, kSide, 32);
    if (!image) return false;
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < kSide; ++x) {
            row[x * 4 + FI_RGBA_RED] = 0;
            row[x * 4 + FI_RGBA_GREEN] = 0;
            row[x * 4 + FI_RGBA_BLUE] = 0;
            row[x * 4 + FI_RGBA_ALPHA] = Alpha(x, y);
        }
    }
    const std::string path = folder + "/lambert.png";
    const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), PNG_Z_BEST_COMPRESSION);
    FreeImage_Unload(image);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "resources";
    std::filesystem::create_directories(folder);
    const bool ok = WriteLambert(folder);
    std::printf("%s\n", ok ? "lambert written" : "could not write lambert");
    return ok ? 0 : 1;
}

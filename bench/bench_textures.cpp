// LoadTexture of a 1024 x 1024 PNG on an offscreen context, beside FreeImage's own decode of the same file.
#include <benchmark/benchmark.h>

#include <FreeImage.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/ImageFile.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "platform/OffscreenContext.h"
#include "tests/support/TempBundle.h"

namespace {

constexpr int kSide = 1024;
constexpr const char* kImageName = "bench";

// A smooth picture with a little noise, which compresses about as well as a photograph.
void WriteImage(const std::string& path)
{
    // 24 bits per pixel, three bytes each. Rows may be padded, so each is reached through its scan
    // line pointer.
    FIBITMAP* dib = FreeImage_Allocate(kSide, kSide, 24);
    unsigned noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < kSide; ++x) {
            // A linear congruential generator with a fixed seed, so every run writes the same
            // picture. The jitter, 0 to 15, comes from bits 16 to 19 because the low bits of such
            // a generator repeat after short periods.
            noise = noise * 1103515245u + 12345u;
            BYTE jitter = static_cast<BYTE>((noise >> 16) & 15);
            row[3 * x] = static_cast<BYTE>(x / 4 + jitter);
            row[3 * x + 1] = static_cast<BYTE>(y / 4 + jitter);
            row[3 * x + 2] = static_cast<BYTE>(((x ^ y) & 255) / 2 + jitter);
        }
    }
    FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
    FreeImage_Unload(dib);
}

// One temporary bundle holding the image, one context and one scene for the whole run.
class TextureBench {
public:
    // The image is written before any benchmark can ask for it, and the context is made current
    // before InitTextures, since GL calls need a current context.
    TextureBench() : context(64, 64)
    {
        imagePath = bundle.Data(std::string(kImageName) + ".png");
        WriteImage(imagePath);
        context.MakeCurrent();
        scene = std::make_unique<cScene>(nullptr, &context, bundle.App().c_str());
        scene->InitTextures();
    }
    // The scene was given the context's address, so it goes first, while the context and the
    // bundle still exist.
    ~TextureBench() { scene.reset(); }

    bool Ready() const { return context.IsOpen(); }

    OffscreenContext context;
    TempBundle bundle{"bench-textures"};
    std::string imagePath;
    std::unique_ptr<cScene> scene;
};

// Created on first use and kept until exit, so opening the context and writing the image fall
// outside the timed loops.
TextureBench& Shared()
{
    static TextureBench bench;
    return bench;
}

void LoadTextureWithFilter(benchmark::State& state, int filter)
{
    TextureBench& bench = Shared();
    if (!bench.Ready()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    // The scene is shared between benchmarks and keeps its filter, so each run sets its own before
    // loading.
    bench.scene->SetTexFilter(filter);
    for (auto _ : state) {
        int handle = bench.scene->LoadTexture(kImageName, GL_REPEAT, false);
        // GL may queue the upload and return early; waiting here puts that work inside the
        // measured time.
        glFinish();
        // Freeing is left out of the time, and doing it each round keeps textures from piling up
        // over many iterations.
        state.PauseTiming();
        if (handle == 0) state.SkipWithError("LoadTexture failed");
        bench.scene->FreeTexture(handle);
        state.ResumeTiming();
    }
}

void BM_LoadTexture_Trilinear(benchmark::State& state)
{
    LoadTextureWithFilter(state, tf_trilinear_anisotropic);
}

void BM_LoadTexture_Bilinear(benchmark::State& state)
{
    LoadTextureWithFilter(state, tf_bilinear);
}

// Measures the file decode without any texture upload, so it does not check for a context. The
// pixel array is released inside the timed loop.
void BM_LoadImageFile(benchmark::State& state)
{
    TextureBench& bench = Shared();
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<uint8_t[]> pixels(LoadImageFile(bench.imagePath.c_str(), &w, &h, &channels, 0));
        benchmark::DoNotOptimize(pixels.get());
    }
}

void BM_FreeImageDecode(benchmark::State& state)
{
    TextureBench& bench = Shared();
    for (auto _ : state) {
        FIBITMAP* dib = FreeImage_Load(FIF_PNG, bench.imagePath.c_str(), 0);
        // The conversion returns a new bitmap even when the source already has 24 bits, so both
        // have to be unloaded.
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
        benchmark::DoNotOptimize(rgb);
        FreeImage_Unload(rgb);
        FreeImage_Unload(dib);
    }
}

}  // namespace

BENCHMARK(BM_FreeImageDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTexture_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTexture_Trilinear)->Unit(benchmark::kMillisecond);

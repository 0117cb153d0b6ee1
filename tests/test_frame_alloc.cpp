// Steady frames of the start-up scene take nothing from the heap: every global operator new is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cFlare.h"
#include "effects/cGlow.h"
#include "effects/cLightScatter.h"
#include "effects/cParticle.h"
#include "effects/cSkybox.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "platform/OffscreenContext.h"
#include "shell/GLView.h"
#include "tests/support/TempBundle.h"

namespace {

// Gates the counter, so allocations by the test framework and the set-up are left out. Both
// variables are atomic because any thread may call operator new, and their constant initialisation
// makes them usable before other globals are constructed.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Every form of the global operator new comes here, and every operator delete frees with free.
void* Take(std::size_t size, std::size_t alignment)
{
    // A request for 0 bytes still needs a block of its own, and malloc(0) may return null, so it
    // asks for 1. aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes
    // at 64 become 128.
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size != 0 ? size : 1)
                      : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    // Only successful requests made while the gate is open count. Memory that a library takes
    // straight from malloc does not pass through here.
    if (block && counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Separates the throwing forms from the nothrow ones, which hand the null from Take to their
// caller.
void* OrThrow(void* block)
{
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size)
{
    // Alignment 0 selects the malloc branch, whose blocks suit every type without extended
    // alignment.
    return OrThrow(Take(size, 0));
}

void* operator new[](std::size_t size)
{
    return OrThrow(Take(size, 0));
}

void* operator new(std::size_t size, std::align_val_t align)
{
    return OrThrow(Take(size, static_cast<std::size_t>(align)));
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return OrThrow(Take(size, static_cast<std::size_t>(align)));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Take(size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Take(size, 0);
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Take(size, static_cast<std::size_t>(align));
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Take(size, static_cast<std::size_t>(align));
}

// The replaced operator new takes its blocks from malloc: GCC, seeing only the library's pairing, would warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* block) noexcept
{
    // Blocks from malloc and from aligned_alloc are both released with free, so the other forms
    // below can ignore their size and alignment arguments. Null is accepted.
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

// Called by the language when a constructor throws inside a nothrow new expression, so it must
// match the replaced forms as well.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// Just over one physics substep per frame, so every counted frame steps the world and reads the bodies back.
constexpr int64_t kFrameMs = 17;
// Enough for the driver to have built every shader variant the frame uses.
constexpr int kWarmUpFrames = 10;
// Forty ticks of 17 ms cover 680 ms of the fake clock, long enough to catch work that recurs at
// shorter intervals and not in every frame.
constexpr int kCountedFrames = 40;

// Shared by all tests in this file and never set back, so the clock does not run backwards from
// one test to the next.
int64_t fakeNow = 100000;
int64_t FakeClock()
{
    return fakeNow;
}

template <class F>
long AllocationsDuring(F&& work)
{
    // The count is cleared before the gate opens and read after it closes. Allocations by other
    // threads in between are included.
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

// The shell's view over a bundle holding the shipped resources, displayed twice so that the scene runs.
class FrameAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is in place before the view exists, so the scene never sees a jump from real to
        // fake time.
        util_SetClockHook(FakeClock);
        fs::copy(VORASTA_RESOURCES_DIR, bundle.Data(), fs::copy_options::recursive);
        window = std::make_unique<OffscreenContext>(256, 192);
        ASSERT_TRUE(window->IsOpen()) << window->Error();
        view = std::make_unique<GLView>(*window, bundle.App().c_str());
        view->DrawRect(256, 192);
        view->DrawRect(256, 192);
        ASSERT_NE(scene, nullptr);
        // Pins the scene being measured; with a different number of objects, the results would
        // describe another load.
        ASSERT_EQ(scene->objCount, 259);
    }

    void TearDown() override
    {
        // The view holds a reference to the window, so it goes first, while the window still
        // exists.
        view.reset();
        window.reset();
        util_SetClockHook(nullptr);
    }

    // The ticks that drew something.
    int Frames(int count)
    {
        int drawn = 0;
        for (int i = 0; i < count; ++i) {
            // The clock moves before the tick, so each call sees exactly 17 ms of new time.
            fakeNow += kFrameMs;
            view->RenderTimer();
            if (scene->triangleCount > 0) ++drawn;
        }
        return drawn;
    }

    // Declared first and therefore destroyed last, so the files outlive the window and the view.
    TempBundle bundle{"frame-alloc", "Vorasta"};
    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<GLView> view;
};

// Outside the test body, so that the compiler cannot leave the allocation out.
std::vector<char> kept;

TEST(AllocationCounter, SeesAnAllocation)
{
    // Expects exactly one: the vector allocates its 64 bytes, and the move assignment hands that
    // block to kept. This shows that the counter works, without which the zeros below would prove
    // nothing.
    EXPECT_EQ(AllocationsDuring([] { kept = std::vector<char>(64); }), 1);
}

TEST_F(FrameAlloc, SteadyFramesAllocateNothing)
{
    Frames(kWarmUpFrames);
    int drawn = 0;
    // The count is compared only after the gate has closed, so the check's own work is not
    // counted.
    EXPECT_EQ(AllocationsDuring([&] { drawn = Frames(kCountedFrames); }), 0);
    // Frames that drew nothing would also allocate nothing, so the zero above counts only together
    // with this check.
    EXPECT_EQ(drawn, kCountedFrames) << "every tick draws the boxes";
}

TEST_F(FrameAlloc, SteadyFramesWithTheRateTextAllocateNothing)
{
    view->KeyDown(3);
    ASSERT_TRUE(scene->showFps);
    // Warms up again after the text is switched on, so first-time work for drawing it falls
    // outside the counted frames.
    Frames(kWarmUpFrames);
    EXPECT_EQ(AllocationsDuring([&] { Frames(kCountedFrames); }), 0);
}

TEST_F(FrameAlloc, SteadyFramesWithParticlesFlaresAndTheSkyAllocateNothing)
{
    cParticle& particles = *scene->particleSlots[scene->NewParticle()];
    particles.SetNumbers(2000);
    particles.SetRate(400);
    particles.SetVolume(50, 50, 50);
    particles.SetActive(true);
    cParticle& carried = *scene->particleSlots[scene->NewParticle(0)];
    carried.AddEmitter(0, 0, 0, 0, 0, 0);
    carried.SetActive(true);
    cFlare& flare = *scene->flareSlots[scene->NewFlare()];
    flare.SetSize(20);
    flare.SetReflect(1, 1, 6, false);
    flare.SetActive(true);
    ASSERT_EQ(scene->NewSkybox(), 1);
    scene->skyboxSlot->SetActive(true);
    Frames(kWarmUpFrames);
    EXPECT_EQ(AllocationsDuring([&] { Frames(kCountedFrames); }), 0);
    // Confirms that the particle system was at its full number of 2000, not idle, when the frames
    // were counted.
    EXPECT_EQ(particles.liveCount, 2000);
}

TEST_F(FrameAlloc, SteadyFramesWithTheScreenEffectsAllocateNothing)
{
    // Each creation must report 1 before the slot pointers are used below.
    ASSERT_EQ(scene->NewLightScatter(), 1);
    ASSERT_EQ(scene->NewGlow(), 1);
    ASSERT_EQ(scene->NewBloom(), 1);
    ASSERT_EQ(scene->NewBlur(), 1);
    scene->lightScatterSlot->SetActive(true);
    scene->glowSlot->SetActive(true);
    scene->bloomSlot->SetActive(true);
    scene->blurSlot->SetActive(true);
    Frames(kWarmUpFrames);
    EXPECT_EQ(AllocationsDuring([&] { Frames(kCountedFrames); }), 0) << "re-rendering bloom";
    // Texture names above 0 show that the effects really created their textures, so the zero was
    // not measured with them idle.
    EXPECT_GT(scene->bloomSlot->bloomTex, 0);
    EXPECT_GT(scene->glowSlot->glowTex, 0);
    EXPECT_GT(scene->blurSlot->trailTex, 0);
    scene->bloomSlot->SetFullscreen(true);
    // The full-screen mode uses a texture of its own, so the switch needs a second warm-up before
    // counting.
    Frames(kWarmUpFrames);
    EXPECT_EQ(AllocationsDuring([&] { Frames(kCountedFrames); }), 0) << "full-screen bloom";
    EXPECT_GT(scene->bloomSlot->screenTex, 0);
}

}  // namespace

// Live camera video: the device scan and lines, frame conversion and the device's pacing, the turn of each
// frame, failures shown once through the message box, the texture slots a capture may use, the restart, the
// upload into the texture, the path without a camera, the stop at process exit and a stress of frames,
// uploads and stops from two threads.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "effects/ImageSnap.h"
#include "effects/LiveCapture.h"
#include "effects/cTexGfx.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/CameraConvert.h"
#include "platform/CameraOutput.h"
#include "platform/MessageBox.h"
#include "platform/V4l2Camera.h"
#include "tests/support/FakeCamera.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/HeadlessSceneTest.h"
#include "tests/support/TempBundle.h"
#include "tests/support/XzGrid.h"

namespace {

std::mutex messagesLock;
std::vector<std::string> messages;

void RecordMessage(const char*, const char* text)
{
    std::lock_guard<std::mutex> lock(messagesLock);
    messages.emplace_back(text);
}

std::vector<std::string> Messages()
{
    std::lock_guard<std::mutex> lock(messagesLock);
    return messages;
}

// Captures message boxes for the test's lifetime, starting with none.
struct MessageRecorder {
    MessageRecorder()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        messages.clear();
        platform_SetMessageBoxHook(RecordMessage);
    }
    ~MessageRecorder() { platform_SetMessageBoxHook(nullptr); }
};

LiveCapture& Live()
{
    return LiveCapture::Shared();
}

// Pixel (row, column) of the capture's frame buffer, bytes A, R, G, B.
std::vector<int> BufferPixel(int row, int column)
{
    LiveCapture& live = Live();
    std::lock_guard<std::mutex> lock(live.frameLock);
    if (!live.currentImageData) return {};
    const uint8_t* p = live.currentImageData.get() + (static_cast<size_t>(row) * live.liveTextureSize[1] + column) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool HasBuffer()
{
    LiveCapture& live = Live();
    std::lock_guard<std::mutex> lock(live.frameLock);
    return live.currentImageData != nullptr;
}

// A new animator of the scene, bound to object 0.
cTexGfx& NewAnimator(cScene& scene)
{
    const int slot = scene.NewTexGfx(0);
    EXPECT_GE(slot, 0);
    return *scene.texGfxSlots[slot];
}

uint8_t RowColumnFrame(int row, int column, int channel)
{
    return static_cast<uint8_t>(channel == 0 ? row : channel == 1 ? column : 0);
}

uint8_t SolidFrame(int, int, int channel)
{
    return static_cast<uint8_t>(10 * (channel + 1));
}

// A scene without GL, a fake camera listing one device, message boxes recorded.
class LiveVideoTest : public HeadlessSceneTest {
protected:
    void SetUp() override
    {
        HeadlessSceneTest::SetUp();
        camera.video = {FakeDevice("Cam")};
        camera.Install();
    }

    void TearDown() override
    {
        Live().Release();
        scene.reset();
    }

    // A texture entry of the given size in slot, as the texture table would hold it.
    void FakeTexture(int slot, int width, int height, uint32_t id)
    {
        TexSlot& entry = scene->texSlots[slot];
        entry.texId = id;
        entry.inUse = 1;
        entry.texWidth = static_cast<int16_t>(width);
        entry.texHeight = static_cast<int16_t>(height);
    }

    cTexGfx& Animator() { return NewAnimator(*scene); }

    MessageRecorder recorder;
    FakeCamera camera;
};

TEST(V4l2CameraTest, NodesAreListedInNumberOrder)
{
    TempFolder folder("v4l2-nodes");
    for (const char* name : {"video10", "video2", "video0", "video1a", "videox", "video", "radio0", "media0"})
        ASSERT_TRUE(folder.Write(name, std::string()));
    const std::vector<std::string> paths = V4l2Camera::NodePaths(folder.Root());
    EXPECT_EQ(paths, (std::vector<std::string>{folder.Path("video0"), folder.Path("video2"), folder.Path("video10")}));
    EXPECT_TRUE(V4l2Camera::NodePaths(folder.Path("missing")).empty());
}

// Nodes that are not capture devices (here plain files, which answer no capability query) are left out.
TEST(V4l2CameraTest, NodesThatCannotCaptureAreNotDevices)
{
    TempFolder folder("v4l2-files");
    ASSERT_TRUE(folder.Write("video0", std::string("not a device")));
    V4l2Camera backend(folder.Root());
    EXPECT_TRUE(backend.VideoDevices().empty());
    EXPECT_TRUE(backend.MuxedDevices().empty());
    std::string error;
    EXPECT_EQ(backend.Open({"Cam", "x", folder.Path("video9")}, error), nullptr);
    EXPECT_NE(error.find("Cannot open camera"), std::string::npos) << error;
}

TEST(CameraConvertTest, YuyvTable)
{
    struct Case {
        int y, u, v;
        camera::Rgb rgb;
    } cases[] = {
        {16, 128, 128, {0, 0, 0}},  {235, 128, 128, {255, 255, 255}}, {126, 128, 128, {128, 128, 128}},
        {81, 90, 240, {255, 0, 0}}, {145, 54, 34, {0, 255, 0}},       {41, 240, 110, {0, 0, 255}},
        {0, 128, 128, {0, 0, 0}},   {255, 128, 128, {255, 255, 255}}, {210, 16, 146, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        const camera::Rgb got = camera::YuvToRgb(c.y, c.u, c.v);
        EXPECT_NEAR(got.r, c.rgb.r, 1) << c.y << " " << c.u << " " << c.v;
        EXPECT_NEAR(got.g, c.rgb.g, 1) << c.y << " " << c.u << " " << c.v;
        EXPECT_NEAR(got.b, c.rgb.b, 1) << c.y << " " << c.u << " " << c.v;
    }
}

TEST(CameraConvertTest, FormatsAndScaling)
{
    // Two YUYV pixels sharing U and V: black and white.
    const uint8_t yuyv[] = {16, 128, 235, 128};
    uint8_t out[16];
    ASSERT_TRUE(camera::ToArgb({yuyv, sizeof yuyv, 2, 1, 4, CameraPixelFormat::yuyv}, out, 2, 1));
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{255, 0, 0, 0, 255, 255, 255, 255}));

    const uint8_t bgr[] = {1, 2, 3};
    ASSERT_TRUE(camera::ToArgb({bgr, sizeof bgr, 1, 1, 3, CameraPixelFormat::bgr24}, out, 1, 1));
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{255, 3, 2, 1}));

    // 4 × 2 down to 2 × 1: the nearest source pixels are columns 1 and 3 of row 1. Rows carry a padding byte.
    std::vector<uint8_t> rgb(2 * 13, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) rgb[r * 13 + c * 3] = static_cast<uint8_t>(10 * r + c);
    ASSERT_TRUE(camera::ToArgb({rgb.data(), rgb.size(), 4, 2, 13, CameraPixelFormat::rgb24}, out, 2, 1));
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[5], 13);
    // Scaling up repeats pixels.
    ASSERT_TRUE(camera::ToArgb({bgr, sizeof bgr, 1, 1, 3, CameraPixelFormat::rgb24}, out, 2, 2));
    EXPECT_EQ(out[13], 1);
}

TEST(CameraConvertTest, InconsistentFramesAreRefused)
{
    const uint8_t bytes[12] = {};
    uint8_t out[64] = {7};
    const RawFrame frames[] = {
        {nullptr, 12, 2, 2, 6, CameraPixelFormat::rgb24}, {bytes, 11, 2, 2, 6, CameraPixelFormat::rgb24},
        {bytes, 12, 2, 2, 5, CameraPixelFormat::rgb24},   {bytes, 12, 0, 2, 6, CameraPixelFormat::rgb24},
        {bytes, 12, 2, -1, 6, CameraPixelFormat::rgb24},  {bytes, 12, 3, 2, 6, CameraPixelFormat::yuyv},
        {bytes, 12, 7, 1, 12, CameraPixelFormat::yuyv},
    };
    for (const RawFrame& f : frames) EXPECT_FALSE(camera::ToArgb(f, out, 2, 2)) << f.size << " " << f.stride;
    EXPECT_TRUE(camera::ToArgb({bytes, 12, 3, 1, 12, CameraPixelFormat::yuyv}, out, 2, 2));
    EXPECT_FALSE(camera::ToArgb({bytes, 12, 2, 2, 6, CameraPixelFormat::rgb24}, out, 0, 2));
}

// Frames come no sooner than the minimum interval after the last one handed on, unless the device paces itself.
TEST(CameraOutputTest, MinimumIntervalDropsEarlyFrames)
{
    int received = 0;
    CameraOutput output(1, 1, [&](CameraFrame&) { ++received; });
    output.SetMinimumInterval(1.0);
    const uint8_t pixel[3] = {1, 2, 3};
    const RawFrame raw{pixel, 3, 1, 1, 3, CameraPixelFormat::rgb24};
    const CameraOutput::Clock::time_point t0{};
    using std::chrono::milliseconds;
    struct Step {
        int ms;
        bool paced;
        int received;
    } steps[] = {{0, false, 1}, {500, false, 1}, {999, false, 1}, {1000, false, 2}, {1100, true, 3}, {1200, false, 3}};
    for (const Step& s : steps) {
        output.Deliver(raw, s.paced, t0 + milliseconds(s.ms));
        EXPECT_EQ(received, s.received) << s.ms;
    }
    output.SetMinimumInterval(-5);
    EXPECT_EQ(output.MinimumInterval(), 0);
    output.Deliver(raw, false, t0 + milliseconds(1201));
    EXPECT_EQ(received, 4);
}

TEST_F(LiveVideoTest, DeviceLinesAndTheLastDevice)
{
    camera.video = {FakeDevice("CamA"), FakeDevice("50% CamB")};
    camera.muxed = {FakeDevice("MuxC")};
    testing::internal::CaptureStdout();
    Live().snap = std::make_unique<ImageSnap>();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "[1] input device detected : CamA\n[2] input device detected : 50% CamB\n"
              "[3] input device detected : MuxC\n");
    ASSERT_TRUE(Live().device.has_value());
    EXPECT_EQ(Live().device->uniqueId, "fake:MuxC");
    const std::optional<CameraDevice> named = ImageSnap::deviceNamed("CamA");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->uniqueId, "fake:CamA");
    EXPECT_FALSE(ImageSnap::deviceNamed("none").has_value());
    EXPECT_FALSE(ImageSnap::deviceNamed(nullptr).has_value());
}

// Pixel (r, c) of a 3 × 2 frame is (255, r, c, 0): the buffer holds it turned, (1 - r, 2 - c) at (r, c).
TEST_F(LiveVideoTest, FramesAreFlippedAndMirrored)
{
    camera.SetRgbFrame(3, 2, RowColumnFrame);
    FakeTexture(3, 3, 2, 77);
    cTexGfx& gfx = Animator();
    gfx.SetLive(3, 0);
    ASSERT_TRUE(gfx.liveVideo);
    ASSERT_TRUE(camera.WaitForFrames(1));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(BufferPixel(r, c), (std::vector<int>{255, 1 - r, 2 - c, 0})) << r << c;
    EXPECT_EQ(Live().liveTexAddress, 77u);
    EXPECT_EQ(Live().liveTextureSize[0], 2);
    EXPECT_EQ(Live().liveTextureSize[1], 3);
    EXPECT_TRUE(Messages().empty());
}

// Each failing step of a start shows the layer's message once, releases the session and reports false.
TEST_F(LiveVideoTest, FailuresAreShownOnceAndReleaseTheSession)
{
    struct Case {
        std::string FakeCamera::*field;
        const char* text;
    } cases[] = {{&FakeCamera::openError, "Cannot open camera Cam: busy"},
                 {&FakeCamera::configureError, "no format"},
                 {&FakeCamera::startError, "cannot start"}};
    FakeTexture(3, 4, 4, 77);
    for (const Case& c : cases) {
        camera.openError = camera.configureError = camera.startError = "";
        camera.*c.field = c.text;
        {
            std::lock_guard<std::mutex> lock(messagesLock);
            messages.clear();
        }
        cTexGfx& gfx = Animator();
        gfx.SetLive(3, 0);
        EXPECT_FALSE(gfx.liveVideo) << c.text;
        EXPECT_EQ(Messages(), std::vector<std::string>{c.text});
        ASSERT_TRUE(Live().snap);
        EXPECT_EQ(Live().snap->mCaptureSession, nullptr) << c.text;
        EXPECT_EQ(Live().snap->mCaptureDeviceInput, nullptr) << c.text;
        EXPECT_EQ(Live().snap->mCaptureDecompressedVideoOutput, nullptr) << c.text;
        EXPECT_FALSE(HasBuffer()) << c.text;
        EXPECT_FALSE(gfx.SetLiveSpeed(0.1f)) << c.text;
    }
}

// Without any device nothing is shown or printed and nothing runs; the capture object is released each time.
TEST_F(LiveVideoTest, NoCameraOnTheSystemBackend)
{
    TempFolder folder("v4l2-none");
    ASSERT_TRUE(folder.Write("video0", std::string("not a device")));
    V4l2Camera system(folder.Root());
    platform_SetCameraBackend(&system);
    FakeTexture(3, 256, 256, 77);
    cTexGfx& gfx = Animator();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gfx.InitializeVideoOnTexture(77, 256, 256, 0.05f));
    gfx.SetLive(3, 0.05f);
    const std::string out = testing::internal::GetCapturedStdout();
    platform_SetCameraBackend(&camera);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(gfx.liveVideo);
    EXPECT_FALSE(Live().device.has_value());
    EXPECT_FALSE(HasBuffer());
    EXPECT_FALSE(gfx.SetLiveSpeed(0.1f));
    for (int i = 0; i < 10; ++i) gfx.VideoDelete();
    EXPECT_EQ(Live().snap, nullptr);
}

// The machine's own devices: where it has no camera, the same path as above.
TEST_F(LiveVideoTest, NoCameraInDev)
{
    V4l2Camera system;
    if (!system.VideoDevices().empty()) GTEST_SKIP() << "this machine has a camera";
    platform_SetCameraBackend(nullptr);
    FakeTexture(3, 64, 64, 77);
    cTexGfx& gfx = Animator();
    testing::internal::CaptureStdout();
    gfx.SetLive(3, 0.05f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(gfx.liveVideo);
    EXPECT_TRUE(Messages().empty());
    platform_SetCameraBackend(&camera);
}

// Slot 0 (the font), slots beyond the table and free slots take no video; layers choose material slots.
TEST_F(LiveVideoTest, SlotsACaptureMayUse)
{
    camera.SetRgbFrame(4, 4, SolidFrame);
    FakeTexture(0, 4, 4, 70);
    FakeTexture(3, 4, 4, 73);
    FakeTexture(5, 4, 4, 75);
    const int grid = MakeXzGrid(*scene, {.n = 4});
    ASSERT_EQ(grid, 0);
    cMat& mat = scene->objSlots[grid]->subs[0].materials[0];
    mat.texBase = 5;
    mat.texEnv = 3;
    mat.texLightmap = 0;
    mat.texNormal = 300;
    cTexGfx& gfx = Animator();
    for (int slot : {0, -1, 255, 4, 100000}) {
        gfx.SetLive(slot, 0);
        EXPECT_FALSE(gfx.liveVideo) << slot;
    }
    struct Case {
        int layer, target;
        bool started;
        uint32_t texture;
    } cases[] = {{1, 0, true, 73},    {2, 0, false, 0},    {4, 0, false, 0},    {0, 0, true, 75}, {7, 1003, true, 73},
                 {7, 1255, false, 0}, {1, 1005, true, 73}, {7, 1004, false, 0}, {3, 0, false, 0}, {-2, 1000, true, 75}};
    for (const Case& c : cases) {
        gfx.target = c.target;
        gfx.SetLive(grid, 0, 0, c.layer, 0);
        EXPECT_EQ(gfx.liveVideo, c.started) << c.layer << " " << c.target;
        if (c.started) {
            EXPECT_EQ(Live().liveTexAddress, c.texture) << c.layer << " " << c.target;
        }
    }
    // LiveInit reads scene slots from its layer, not from the target, and leaves liveVideo alone.
    gfx.target = 1003;
    gfx.liveVideo = false;
    EXPECT_TRUE(gfx.LiveInit(1000, 0));
    EXPECT_EQ(Live().liveTexAddress, 75u);
    EXPECT_TRUE(gfx.LiveInit(1003, 0));
    EXPECT_EQ(Live().liveTexAddress, 73u);
    EXPECT_FALSE(gfx.liveVideo);
    gfx.SetObject(grid, 0, 9);
    EXPECT_FALSE(gfx.LiveInit(1, 0));
    EXPECT_TRUE(gfx.LiveInit(1003, 0));
    // Sizes no texture has are refused without stopping the capture.
    EXPECT_FALSE(gfx.InitializeVideoOnTexture(73, 0, 4, 0));
    EXPECT_FALSE(gfx.InitializeVideoOnTexture(73, 4, 5000, 0));
    EXPECT_FALSE(gfx.InitializeVideoOnTexture(73, -4, 4, 0));
    EXPECT_TRUE(gfx.SetLiveSpeed(0));
}

// A new capture stops the running one before the texture and its size change: no frame of the old size
// is ever copied into a buffer of the new one.
TEST_F(LiveVideoTest, RestartStopsBeforeResizing)
{
    camera.SetRgbFrame(6, 6, SolidFrame);
    FakeTexture(3, 4, 4, 73);
    FakeTexture(4, 8, 2, 74);
    cTexGfx& gfx = Animator();
    gfx.SetLive(3, 0);
    ASSERT_TRUE(gfx.liveVideo);
    ASSERT_TRUE(camera.WaitForFrames(2));
    gfx.SetLive(4, 0);
    ASSERT_TRUE(gfx.liveVideo);
    const int before = camera.Frames();
    ASSERT_TRUE(camera.WaitForFrames(before + 2));
    EXPECT_EQ(Live().liveTextureSize[0], 2);
    EXPECT_EQ(Live().liveTextureSize[1], 8);
    EXPECT_EQ(BufferPixel(1, 7), (std::vector<int>{255, 10, 20, 30}));
    std::vector<std::string> events = camera.Events();
    const std::vector<std::string> wanted = {"open Cam",  "configure 4x4", "start",         "stop",
                                             "close Cam", "open Cam",      "configure 8x2", "start"};
    ASSERT_GE(events.size(), wanted.size());
    events.resize(wanted.size());
    EXPECT_EQ(events, wanted);
    EXPECT_EQ(camera.CallsAfterStop(), 0);
}

TEST_F(LiveVideoTest, SpeedOnlyWhileRunningAndDeleteReleasesEverything)
{
    camera.SetRgbFrame(4, 4, SolidFrame);
    FakeTexture(3, 4, 4, 73);
    cTexGfx& gfx = Animator();
    EXPECT_FALSE(gfx.SetLiveSpeed(0.5f));
    gfx.SetLive(3, 0.25f);
    ASSERT_TRUE(gfx.liveVideo);
    EXPECT_DOUBLE_EQ(Live().snap->mCaptureDecompressedVideoOutput->MinimumInterval(), 0.25);
    EXPECT_TRUE(gfx.SetLiveSpeed(0.5f));
    EXPECT_DOUBLE_EQ(Live().snap->mCaptureDecompressedVideoOutput->MinimumInterval(), 0.5);
    EXPECT_TRUE(gfx.SetLiveSpeed(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(Live().snap->mCaptureDecompressedVideoOutput->MinimumInterval(), 0);

    // Any animator's destruction stops the capture for all of them.
    cTexGfx& other = Animator();
    const int otherSlot = scene->texGfxCount - 1;
    ASSERT_EQ(scene->texGfxSlots[otherSlot], &other);
    scene->DeleteTexGfx(otherSlot);
    EXPECT_EQ(Live().snap, nullptr);
    EXPECT_FALSE(Live().device.has_value());
    EXPECT_FALSE(HasBuffer());
    EXPECT_FALSE(gfx.SetLiveSpeed(0.5f));
    EXPECT_TRUE(gfx.liveVideo);
    gfx.VideoDelete();
    EXPECT_FALSE(gfx.liveVideo);
    EXPECT_EQ(camera.CallsAfterStop(), 0);
}

// The process's exit stops a capture still running and joins its thread (an unjoined thread would abort).
TEST(LiveVideoExitTest, CaptureStopsAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Nothing here is destroyed by exit: only the process's own capture state stops the capture.
            FakeCamera camera;
            camera.video = {FakeDevice("Cam")};
            camera.SetRgbFrame(4, 4, SolidFrame);
            camera.announceStop = true;
            camera.Install();
            cScene scene(nullptr, nullptr, "/opt/Exit.app");
            cTexGfx gfx(&scene);
            if (!gfx.InitializeVideoOnTexture(73, 4, 4, 0) || !camera.WaitForFrames(1)) std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "fake camera stopped");
}

class LiveVideoGLTest : public GLSceneTest {
protected:
    LiveVideoGLTest() : GLSceneTest("live_video", 64, 64) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure()) return;
        camera.video = {FakeDevice("Cam")};
        camera.Install();
    }

    void TearDown() override
    {
        Live().Release();
        GLSceneTest::TearDown();
    }

    // A 4 × 4 RGB texture of one grey.
    int Texture(uint8_t grey)
    {
        std::vector<uint8_t> pixels(4 * 4 * 3, grey);
        return scene->Buffer2Texture(pixels.data(), 4, 4, GL_CLAMP, 3);
    }

    std::vector<uint8_t> Texels(int slot)
    {
        const TexSlot& entry = scene->texSlots[slot];
        std::vector<uint8_t> texels(static_cast<size_t>(entry.texWidth) * entry.texHeight * 4);
        glBindTexture(GL_TEXTURE_2D, scene->texSlots[slot].texId);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    cTexGfx& Animator() { return NewAnimator(*scene); }

    MessageRecorder recorder;
    FakeCamera camera;
};

TEST_F(LiveVideoGLTest, UploadGivesTheFramesTexels)
{
    camera.SetRgbFrame(4, 4, SolidFrame);
    const int slot = Texture(200);
    const int other = Texture(50);
    ASSERT_GT(other, slot);
    cTexGfx& gfx = Animator();
    gfx.SetLive(slot, 0);
    ASSERT_TRUE(gfx.liveVideo);
    ASSERT_TRUE(camera.WaitForFrames(1));
    glBindTexture(GL_TEXTURE_2D, scene->texSlots[other].texId);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gfx.VideoSnapshot();
    GLint binding = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(static_cast<GLuint>(binding), scene->texSlots[other].texId);
    EXPECT_EQ(mode, GL_REPLACE);
    const std::vector<uint8_t> texels = Texels(slot);
    for (size_t i = 0; i < texels.size(); i += 4)
        ASSERT_EQ(std::vector<int>(texels.begin() + i, texels.begin() + i + 4), (std::vector<int>{10, 20, 30, 255}))
            << i / 4;
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Update uploads while liveVideo is set and the bound object is active; without a capture nothing changes.
TEST_F(LiveVideoGLTest, UpdateUploadsOnlyWithAFrameBuffer)
{
    camera.SetRgbFrame(4, 4, SolidFrame);
    const int grid = MakeXzGrid(*scene, {.n = 4});
    ASSERT_EQ(grid, 0);
    const int slot = Texture(200);
    cTexGfx& gfx = Animator();
    gfx.SetActive(true);
    gfx.liveVideo = true;
    gfx.Update();
    gfx.VideoSnapshot();
    EXPECT_EQ(Texels(slot)[0], 200);

    gfx.SetLive(slot, 0);
    ASSERT_TRUE(gfx.liveVideo);
    ASSERT_TRUE(camera.WaitForFrames(1));
    scene->objSlots[grid]->active = false;
    gfx.Update();
    EXPECT_EQ(Texels(slot)[0], 200);
    scene->objSlots[grid]->active = true;
    gfx.Update();
    EXPECT_EQ(Texels(slot)[0], 10);
}

// Frames arrive, are uploaded and captures stop and start again, from two threads. Under ThreadSanitizer this
// shows the one lock guards every use of the frame buffer; no frame is asked for after a stop returned.
TEST_F(LiveVideoGLTest, StressOfFramesUploadsAndStops)
{
    camera.SetRgbFrame(16, 16, SolidFrame);
    camera.frameGapUs = 0;
    std::vector<uint8_t> pixels(16 * 16 * 3, 0);
    const int slot = scene->Buffer2Texture(pixels.data(), 16, 16, GL_CLAMP, 3);
    ASSERT_GT(slot, 0);
    cTexGfx& gfx = Animator();
    for (int round = 0; round < 20; ++round) {
        gfx.SetLive(slot, 0);
        ASSERT_TRUE(gfx.liveVideo);
        const int frames = camera.Frames();
        for (int i = 0; i < 25; ++i) {
            gfx.VideoSnapshot();
            gfx.SetLiveSpeed(i % 2 ? 0.0f : 0.001f);
        }
        ASSERT_TRUE(camera.WaitForFrames(frames + 1));
        gfx.VideoSnapshot();
        gfx.VideoDelete();
        EXPECT_FALSE(HasBuffer());
        gfx.VideoSnapshot();
    }
    EXPECT_EQ(camera.CallsAfterStop(), 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Texels(slot)[0], 10);
}

}  // namespace

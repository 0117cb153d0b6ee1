/*
 * Renders whole frames through the scene's own loop and inspects them from a copy taken at the
 * swap. SetUp replaces the base fixture's scene with one that draws to a ShownFrames context, so
 * each swap refreshes the copy that Red and Reds read. Tests place quads by view pixel, call
 * Frame, and then compare red values, which is enough because quads and lightmaps are grey.
 */
#include "tests/support/EffectSceneTest.h"

#include <epoxy/gl.h>

#include <cmath>

#include "engine/SlotRegistry.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

// Quads lie this far in front of the camera, which looks down -z from the origin.
constexpr float kDistance = 10;
constexpr int kNoCulling = 2;
constexpr int kLightmapSide = 8;

}  // namespace

EffectSceneTest::EffectSceneTest(const char* tag, int width, int height) : GLSceneTest(tag, width, height)
{
}

void ShownFrames::SwapBuffers()
{
    // Copied first, because the back buffer's contents can't be relied on after a swap.
    shown = gl.ReadPixels(0, 0, gl.width(), gl.height(), GL_BACK);
    gl.context()->SwapBuffers();
}

void EffectSceneTest::SetUp()
{
    GLSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // Must exist before the scene is made: the scene gets a plain pointer, and the fixture keeps
    // ownership.
    frames = std::make_unique<ShownFrames>(*gl);
    NewScene(frames.get());
    scene->StartOpenGL();
    scene->SetBackColor(0, 0, 0);
    scene->Start();
}

cObj& EffectSceneTest::Quad(int x0, int y0, int x1, int y1, float grey)
{
    const int slot = slots::Create(scene->objSlots, scene->objCount, scene.get());
    cObj& obj = *scene->objSlots[slot];
    obj.BuildStruct(4, 2);
    cSubObj& sub = obj.subs[0];
    // Half the view's height at the quad's distance. Dividing by 360 both halves the angle and
    // converts degrees to radians: a 90 degree field of view gives tan 45 = 1, so 10 units.
    const float halfHeight = kDistance * std::tan(scene->fovAngle * static_cast<float>(M_PI) / 360.0f);
    const float halfWidth = halfHeight * static_cast<float>(width()) / static_cast<float>(height());
    // Maps pixel edges linearly onto the view: at width 64, pixel 0 lands on -halfWidth, 32 on 0
    // and 64 on +halfWidth. Values outside the view are allowed, and FullQuad uses them to overlap
    // the borders.
    auto x = [&](int px) { return (2.0f * static_cast<float>(px) / static_cast<float>(width()) - 1) * halfWidth; };
    auto y = [&](int py) { return (2.0f * static_cast<float>(py) / static_cast<float>(height()) - 1) * halfHeight; };
    sub.vertices[0] = {x(x0), y(y0), 0};
    sub.vertices[1] = {x(x1), y(y0), 0};
    sub.vertices[2] = {x(x1), y(y1), 0};
    sub.vertices[3] = {x(x0), y(y1), 0};
    sub.uvs[0] = {0, 0};
    sub.uvs[1] = {1, 0};
    sub.uvs[2] = {1, 1};
    sub.uvs[3] = {0, 1};
    // Two triangles sharing the diagonal from corner 0 to corner 2, wound the same way so their
    // normals agree.
    const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) sub.materials[0].triangles[i] = corners[i];
    obj.SetCull(kNoCulling);
    // Needs the vertices and triangles filled in above, as do the bounding boxes below.
    obj.CalcNormals();
    obj.SetColor(grey, grey, grey, 1);
    obj.CreateBoundBoxes();
    obj.SetPosition(0, 0, kDistance);
    obj.SetTest(false);
    obj.SetActive(true);
    return obj;
}

void EffectSceneTest::Lightmap(cObj& obj, int grey)
{
    std::vector<uint8_t> texels(kLightmapSide * kLightmapSide * 3, static_cast<uint8_t>(grey));
    const int handle = scene->Buffer2Texture(texels.data(), kLightmapSide, kLightmapSide, GL_REPEAT, 3);
    ASSERT_GT(handle, 0);
    obj.SetTexture(handle, LAYER_LIGHTMAP);
}

void EffectSceneTest::Frame()
{
    scene->Render();
}

int EffectSceneTest::Red(int x, int y)
{
    // Rows run bottom up with four bytes per pixel: in a 64 wide view, (32, 32) starts at (32 * 64
    // + 32) * 4 = 8320.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width()) + static_cast<size_t>(x)) * 4;
    // Before the first swap the copy is empty and the result is -1, which no red byte can equal.
    return at < frames->shown.size() ? frames->shown[at] : -1;
}

std::vector<int> EffectSceneTest::Reds()
{
    std::vector<int> reds;
    for (size_t i = 0; i < frames->shown.size(); i += 4) reds.push_back(frames->shown[i]);
    return reds;
}

/*
 * Rebuilds a scene with a null GL context for each test, and can add a grid.
 */
#include "tests/support/HeadlessSceneTest.h"

#include "objects/cObj.h"

void HeadlessSceneTest::SetUp()
{
    scene.reset();
    scene = std::make_unique<cScene>(nullptr, nullptr, "/opt/Headless.app");
    scene->frameTime = kStart;
    gridSlot = -1;
}

void HeadlessSceneTest::SetUpWithGrid(const XzGridSpec& spec)
{
    // The qualified call keeps a derived SetUp that uses this function from being entered again.
    HeadlessSceneTest::SetUp();
    gridSlot = MakeXzGrid(*scene, spec);
    ASSERT_GE(gridSlot, 0);
}

cSubObj& HeadlessSceneTest::Grid(int slot)
{
    return scene->objSlots[slot < 0 ? gridSlot : slot]->subs[0];
}

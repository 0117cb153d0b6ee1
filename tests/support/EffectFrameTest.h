// Base fixture for effects drawn in a scene's frame passes: a started GL scene on a fake clock,
// solid-colour textures in its bundle, one frame's 3D passes and the pixels they leave.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/GLSceneTest.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Every channel within tolerance of the wanted one.
::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance = 3);

class EffectFrameTest : public GLSceneTest {
protected:
    explicit EffectFrameTest(const char* tag, int side = 64);
    // Installs the fake clock before the scene reads it, then starts the scene.
    void SetUp() override;
    void TearDown() override;
    // The scene's GL state set up, the scene started and the white texture loaded.
    void StartScene();

    // The fake clock GetTickCount returns while the fixture runs; it starts at 100000.
    static int64_t now;
    static void AdvanceClock(int64_t ms) { now += ms; }

    // A side x side PNG of one colour written into the data folder as "<name>.png".
    void WriteImage(const std::string& name, Rgb colour, int side = 8);
    // The same loaded into the texture table: its handle.
    int SolidTexture(const std::string& name, Rgb colour);

    // Clears colour and depth to the background and runs the scene's object and effects passes.
    void Frame(Rgb background = {0, 0, 0});

    Rgb Pixel(int x, int y);
    Rgb Centre() { return Pixel(side / 2, side / 2); }
    // Pixels of the view that differ from the colour by more than the tolerance.
    int CountOther(Rgb colour, int tolerance = 3);

    int side;
    // A white texture in the scene's table, which sprites show in their own colour.
    int white = 0;
};

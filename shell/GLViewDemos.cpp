// The view's demo scenes, built in code.
#include <epoxy/gl.h>

#include <cmath>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "shell/GLView.h"

namespace {

// The next random value reduced modulo k, plus c: the demo layouts' one source of variety.
float U(float k, double c = 0)
{
    return static_cast<float>(std::fmod(static_cast<float>(util_Random()), static_cast<double>(k)) + c);
}

// One line for a file of the start-up scene that the data folder lacks; the scene goes on without it.
void ReportMissing(const char* what, const char* name, const char* forms)
{
    WriteLog(
        "Vorasta: the start-up scene's %s \"%s\" (%s) is missing or unreadable in the data folder %s; "
        "going on without it",
        what, name, forms, scene->dataFolder);
}

// A new object of the model; false when the slot holds an empty object because the model did not load.
bool NewModel(const char* name, int& slot)
{
    slot = scene->NewObj(name, false);
    return slot < 0 || scene->objSlots[slot]->subCount > 0;
}

constexpr const char* kModelForms = ".gfx, .3ds or .obj";
constexpr const char* kImageForms = "as named, .jpg or .png";

struct Placement {
    cVertex position;
    cVertex angle;
};

void PrepareFloor(cObj& floor, const Placement& at, int plain)
{
    floor.SetPosition(at.position, at.angle);
    const float r = U(1.1f);
    const float g = U(1.1f);
    const float b = U(1.1f);
    floor.SetColor(cColor{r, g, b, 1});
    floor.SetAmbient(0.5f, 0.5f, 0.5f);
    floor.SetSpecular(1, 1, 1);
    floor.SetDefaultTexture(plain);
    floor.SetShininess(1, 1, 1);
    floor.SetActive(true);
    floor.SetLight(true);
    floor.PhysicCreateObject(1, 0, 1.0f);
    floor.PhysicSetRestitution(1.0f);
}

void PrepareCube(cObj& cube, int plain)
{
    cube.SetDefaultTexture(plain);
    cube.SetScale(0.6f);
    const float x = U(1100) - 500;
    const float y = U(3298.9f, 1);
    const float z = U(1100) - 500;
    cube.SetPosition(x, y, z);
    const float ax = U(198) - 90;
    const float ay = U(198) - 90;
    const float az = U(198) - 90;
    cube.SetAngle(ax, ay, az);
    const float r = U(1.1f);
    const float g = U(1.1f);
    const float b = U(1.1f);
    cube.SetColor(cColor{r, g, b, 1});
    cube.SetAmbient(0.5f, 0.5f, 0.5f);
    cube.SetSpecular(0.1f, 0.1f, 0.1f);
    cube.SetShininess(0, 0, 0);
    cube.SetActive(true);
    cube.SetLight(true);
    cube.PhysicCreateObject(1, 1, 1.0f);
    cube.PhysicSetRestitution(1.0f);
    cube.PhysicSetDamping(0, 0);
}

}  // namespace

// Falling cubes: a floor and two walls with static bodies, 256 dynamic cubes above them.
void GLView::Test_Bullet()
{
    scene->SetUserSpeed(30, 1);
    scene->SetFeedback(true);
    scene->SetFOVAngle(45);
    scene->inputEnabled = 1;
    scene->SetPosition(0, 2000, -2000);
    scene->SetRotation(-40, 0, 0);
    scene->SetObjMode(-2);
    scene->SetColor(0, 0.3f, 0.5f, 1);

    const int light = scene->NewLight();
    if (light >= 0) {
        cLight& l = *scene->lightSlots[light];
        l.SetDiffuse(1, 1, 1);
        l.SetAmbient(0.5f, 0.5f, 0.5f);
        l.SetSpecular(0.2f, 0.2f, 0.2f);
        l.SetShininess(1);
        l.SetPosition(-4000, 0, -8000);
        l.SetActive(true);
    }

    const int plain = scene->LoadTexture("Plain", GL_REPEAT);
    if (plain == 0) ReportMissing("image", "Plain", kImageForms);
    const Placement floors[3] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-1000, 1000, 0}, {0, 0, 90}},
        {{0, 1000, 1000}, {90, 0, 0}},
    };
    bool floorLoaded = true;
    for (const Placement& at : floors) {
        int slot = -1;
        floorLoaded = NewModel("floor", slot) && floorLoaded;
        if (slot >= 0) PrepareFloor(*scene->objSlots[slot], at, plain);
    }
    if (!floorLoaded) ReportMissing("model", "floor", kModelForms);
    bool cubeLoaded = true;
    for (int i = 0; i < 256; ++i) {
        int slot = -1;
        cubeLoaded = NewModel("cube", slot) && cubeLoaded;
        if (slot >= 0) PrepareCube(*scene->objSlots[slot], plain);
    }
    if (!cubeLoaded) ReportMissing("model", "cube", kModelForms);
    scene->PhysicSetGravity(0, -1000, 0);
}

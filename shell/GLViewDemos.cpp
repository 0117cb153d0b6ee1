// The view's demo scenes, built in code.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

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

struct DemoScene {
    const char* name;
    void (GLView::*build)();
};

constexpr DemoScene kScenes[] = {
    {"cubes", &GLView::Test_Bullet},
    {"shadowmap", &GLView::Test_Shadowmap},
    {"clock", &GLView::Test_Clock},
};

const DemoScene* FindScene(const char* name)
{
    if (name == nullptr) return nullptr;
    for (const DemoScene& s : kScenes)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// The scene's new light, or null when every light slot is taken.
cLight* NewLight(cScene& scene)
{
    const int slot = scene.NewLight();
    return slot >= 0 ? scene.lightSlots[slot] : nullptr;
}

// The scene's new object of that model, or null when every object slot is taken; a model the data
// folder lacks gives an empty object that draws nothing.
cObj* NewObj(cScene& scene, const char* model)
{
    const int slot = scene.NewObj(model, false);
    return slot >= 0 ? scene.objSlots[slot] : nullptr;
}

}  // namespace

bool GLView::SelectScene(const char* name)
{
    const DemoScene* found = FindScene(name);
    if (found != nullptr) builder = found->build;
    return found != nullptr;
}

bool GLView::IsScene(const char* name)
{
    return FindScene(name) != nullptr;
}

const char* GLView::SceneNames()
{
    return "cubes, shadowmap, clock";
}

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

    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        light->SetAmbient(0.5f, 0.5f, 0.5f);
        light->SetSpecular(0.2f, 0.2f, 0.2f);
        light->SetShininess(1);
        light->SetPosition(-4000, 0, -8000);
        light->SetActive(true);
    }

    const int plain = scene->LoadTexture("Plain", GL_REPEAT);
    if (plain == 0) ReportMissing("image", "Plain", kImageForms);
    const Placement floors[3] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-1000, 1000, 0}, {0, 0, 90}},
        {{0, 1000, 1000}, {90, 0, 0}},
    };
    bool floorLoaded = true;
    for (const Placement& at : floors)
        if (cObj* floor = NewObj(*scene, "floor")) {
            floorLoaded = floorLoaded && floor->subCount > 0;
            PrepareFloor(*floor, at, plain);
        }
    if (!floorLoaded) ReportMissing("model", "floor", kModelForms);
    bool cubeLoaded = true;
    for (int i = 0; i < 256; ++i)
        if (cObj* cube = NewObj(*scene, "cube")) {
            cubeLoaded = cubeLoaded && cube->subCount > 0;
            PrepareCube(*cube, plain);
        }
    if (!cubeLoaded) ReportMissing("model", "cube", kModelForms);
    scene->PhysicSetGravity(0, -1000, 0);
}

// Two cubes and a light: a flattened white cube far below as a ground, an unlit-textured one at the origin.
void GLView::Test_Shadowmap()
{
    scene->SetUserSpeed(5, 1);
    scene->SetFeedback(true);
    scene->inputEnabled = 1;
    scene->SetPosition(0, 0, -3000);
    scene->SetRotation(0, 0, 0);
    scene->SetObjMode(-1);
    scene->SetColor(0, 0.3f, 0.5f, 1);

    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        light->SetPosition(0, -1000, -1000);
        light->SetActive(true);
    }
    if (cObj* ground = NewObj(*scene, "cube")) {
        ground->SetScale(20);
        ground->SetPosition(0, -2200, 0);
        ground->SetColor(cColor{1, 1, 1, 1});
        ground->SetTest(false);
        ground->SetCull(2);
        ground->SetActive(true);
    }
    if (cObj* cube = NewObj(*scene, "cube")) {
        cube->SetPosition(0, 0, 0);
        cube->SetColor(cColor{1, 1, 1, 1});
        cube->SetTest(false);
        cube->SetLight(true);
        cube->SetActive(true);
    }
}

// One environment-mapped clock in white fog, turned by the mouse.
void GLView::Test_Clock()
{
    scene->SetUserSpeed(1, 0.3f);
    scene->SetFeedback(true);
    scene->SetObjMode(0);
    scene->SetPosition(0, 0, -220);
    scene->SetRotation(0, 0, 0);
    scene->SetFOVAngle(20);
    scene->SetColor(1, 1, 1, 1);
    scene->SetFogColor(1, 1, 1);
    scene->SetFogRange(200, 250);

    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        light->SetAmbient(0, 0, 1);
        light->SetPosition(-6000, 0, -6000);
        light->SetActive(true);
    }
    cObj* clock = NewObj(*scene, "orologio");
    if (clock == nullptr) return;
    clock->SetTest(true);
    clock->Center();
    clock->SetFog(true);
    clock->SetLight(true);
    clock->SetPosition(0, 0, 0);
    clock->SetEnvMode(true);
    clock->SetAngle(0, -10, 90);
    scene->envMapsEnabled = true;
    clock->SetTexture(scene->LoadTexture("global_env", GL_REPEAT), LAYER_ENV);
    clock->UpdateVBOs(0);
    clock->SetActive(true);
}

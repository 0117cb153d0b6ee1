// The view's demo scenes, built in code.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "effects/cFlare.h"
#include "effects/cLightScatter.h"
#include "effects/cParticle.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "shell/GLView.h"

namespace {

// The next random value reduced modulo k, plus c: the demo layouts' one source of variety.
float U(float k, double c = 0)
{
    // A random value of 2500 with k = 1100 gives 300, so U(1100) - 500 gives -200. For random
    // values of 0 or more the result runs from c up to, but not including, c + k; fmod keeps the
    // sign of a negative one.
    return static_cast<float>(std::fmod(static_cast<float>(util_Random()), static_cast<double>(k)) + c);
}

// One line for a file of the start-up scene that the data folder lacks; the scene goes on without it.
void ReportMissing(const char* what, const char* name, const char* forms)
{
    // Reads the global scene, so it can be called only once InitOpenGL has created it, as is the
    // case inside the builders.
    WriteLog(
        "Vorasta: the start-up scene's %s \"%s\" (%s) is missing or unreadable in the data folder %s; "
        "going on without it",
        what, name, forms, scene->dataFolder);
}

constexpr const char* kModelForms = ".gfx, .3ds or .obj";
constexpr const char* kImageForms = "as named, .jpg or .png";

// Where a copy of the floor model goes; the angles are in degrees about x, y and z, so that 90
// about x or z stands the slab upright.
struct Placement {
    cVertex position;
    cVertex angle;
};

void PrepareFloor(cObj& floor, const Placement& at, int plain)
{
    floor.SetPosition(at.position, at.angle);
    // One draw per statement fixes which random value becomes which component; as arguments of a
    // single function call they could be evaluated in any order. PrepareCube and PrepareRock do
    // the same.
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
    // The second argument is 0 for the bodies that stay put, here and in PrepareWall, and 1 for
    // the cubes and rocks that move. The body is made after the object is placed, and its
    // restitution is set once it exists.
    floor.PhysicCreateObject(1, 0, 1.0f);
    floor.PhysicSetRestitution(1.0f);
}

void PrepareCube(cObj& cube, int plain)
{
    cube.SetDefaultTexture(plain);
    cube.SetScale(0.6f);
    // With random values of 0 or more, x and z lie from -500 to below 600 and y from 1 to below
    // 3299.9, so the cubes start spread through a tall column over the floor.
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

// Pairs a scene's name with the member function that builds it; SelectScene copies that pointer
// into the view's builder.
struct DemoScene {
    const char* name;
    void (GLView::*build)();
};

// A new scene needs a row here and its name in the text SceneNames returns, which is written out
// by hand.
constexpr DemoScene kScenes[] = {
    {"cubes", &GLView::Test_Bullet},
    {"scattering", &GLView::Test_Scattering},
    {"shadowmap", &GLView::Test_Shadowmap},
    {"clock", &GLView::Test_Clock},
};

const DemoScene* FindScene(const char* name)
{
    if (name == nullptr) return nullptr;
    // The match is exact, including case. The pointer returned leads into the constant table, so
    // it stays valid.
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

// One of the six invisible, unlit static walls that keep the rocks in.
void PrepareWall(cObj& wall, const Placement& at)
{
    wall.SetPosition(at.position, at.angle);
    wall.SetScale(1);
    wall.SetAmbient(0.5f, 0.5f, 0.5f);
    wall.SetSpecular(1, 1, 1);
    wall.SetShininess(1, 1, 1);
    // Inactive hides the wall only; the body made below is what the rocks bounce off.
    wall.SetActive(false);
    wall.SetLight(false);
    wall.PhysicCreateObject(1, 0, 1.0f);
    wall.PhysicSetRestitution(1);
}

// A rock thrown in a random direction with a random spin.
void PrepareRock(cObj& rock, int texture)
{
    // With random values of 0 or more, each coordinate lies from -800 to below 960, which puts the
    // rock's centre inside the walls that Test_Scattering sets 1000 from the origin.
    const float x = U(1760) - 800;
    const float y = U(1760) - 800;
    const float z = U(1760) - 800;
    rock.SetPosition(x, y, z);
    rock.SetDefaultTexture(texture);
    rock.SetScale(1);
    rock.SetColor(1, 1, 1);
    rock.SetAmbient(0, 0, 0);
    rock.SetSpecular(0, 0, 0);
    rock.SetShininess(0, 0, 0);
    rock.SetLight(true);
    rock.SetActive(true);
    rock.PhysicCreateObject(4, 1, 1.0f);
    // Full restitution with no friction and no damping keeps the rocks from slowing down;
    // Test_Scattering also turns gravity off.
    rock.PhysicSetRestitution(1);
    rock.PhysicSetFriction(0);
    rock.PhysicSetDamping(0, 0);
    const float ix = U(1100) - 500;
    const float iy = U(1100) - 500;
    const float iz = U(1100) - 500;
    const float px = U(22) - 10;
    const float py = U(22) - 10;
    const float pz = U(22) - 10;
    // Needs the body created above. The first three values are the push and the last three the
    // point it acts on; a point away from the centre is what gives the spin.
    rock.PhysicApplyImpulse(ix, iy, iz, px, py, pz);
}

}  // namespace

bool GLView::SelectScene(const char* name)
{
    const DemoScene* found = FindScene(name);
    // Only records the choice. InitOpenGL runs the builder once, during the first display, so a
    // later call does not change the scene already built.
    if (found != nullptr) builder = found->build;
    return found != nullptr;
}

bool GLView::IsScene(const char* name)
{
    return FindScene(name) != nullptr;
}

const char* GLView::SceneNames()
{
    return "cubes, scattering, shadowmap, clock";
}

// Falling cubes: a floor and two walls with static bodies, 256 dynamic cubes above them.
void GLView::Test_Bullet()
{
    scene->SetUserSpeed(30, 1);
    scene->SetFeedback(true);
    // Replaces the 60 degrees that ApplyStartupSettings gave the scene.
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
    // 0 means the image did not load. The floors and cubes are still built with that value as
    // their texture.
    if (plain == 0) ReportMissing("image", "Plain", kImageForms);
    // One model used three times: level at the origin, turned about z as a wall at x = -1000, and
    // turned about x as a wall at z = 1000. The sides at x = 1000 and z = -1000 stay open, the
    // latter towards the camera at z = -2000.
    const Placement floors[3] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-1000, 1000, 0}, {0, 0, 90}},
        {{0, 1000, 1000}, {90, 0, 0}},
    };
    bool floorLoaded = true;
    for (const Placement& at : floors)
        if (cObj* floor = NewObj(*scene, "floor")) {
            // An object without sub-objects is one whose model did not load. The flag gathers this
            // over the loop so that the log gets one line instead of one per object, as with the
            // 256 cubes below.
            floorLoaded = floorLoaded && floor->subCount > 0;
            PrepareFloor(*floor, at, plain);
        }
    if (!floorLoaded) ReportMissing("model", "floor", kModelForms);
    bool cubeLoaded = true;
    // When the object slots run out, NewObj returns null and the remaining cubes are skipped
    // without counting as a missing model.
    for (int i = 0; i < 256; ++i)
        if (cObj* cube = NewObj(*scene, "cube")) {
            cubeLoaded = cubeLoaded && cube->subCount > 0;
            PrepareCube(*cube, plain);
        }
    if (!cubeLoaded) ReportMissing("model", "cube", kModelForms);
    scene->PhysicSetGravity(0, -1000, 0);
}

// A sky cube, a distant light with a flare, smoke and light scattering, and 64 rocks bouncing in a box.
void GLView::Test_Scattering()
{
    scene->SetUserSpeed(50, 0.3f);
    scene->SetFeedback(true);
    scene->SetPosition(0, 0, -400);
    scene->SetRotation(0, 0, 0);
    scene->SetObjMode(-2);
    scene->SetColor(0, 0.2f, 0.3f, 1);
    scene->SetFOVAngle(90);

    // The sky gets no physics body, so the rocks never collide with it.
    if (cObj* sky = NewObj(*scene, "cube")) {
        sky->SetDefaultTexture(scene->LoadTexture("sky", GL_REPEAT));
        sky->SetCull(1);
        sky->SetScale(200);
        sky->SetFixed(1);
        sky->SetColor(1, 1, 1);
        sky->SetAlpha(0.2f);
        sky->SetActive(true);
    }
    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        light->SetAmbient(0, 0, 0);
        light->SetSpecular(0, 0, 0);
        light->SetShininess(1);
        // The flare and the smoke below use this same position, so that the glow appears where the
        // light comes from; move all three together.
        light->SetPosition(3000, 0, 3000);
        light->SetActive(true);
    }
    const int flareSlot = scene->NewFlare();
    // A negative slot means that no flare could be made, and the scene goes on without one; the
    // smoke is handled the same way.
    if (flareSlot >= 0) {
        cFlare& flare = *scene->flareSlots[flareSlot];
        flare.SetTexture(scene->LoadTexture("star", GL_REPEAT));
        flare.SetPosition(3000, 0, 3000);
        flare.SetColor(1, 1, 1, 1);
        flare.SetSize(3000);
        flare.SetDepthTest(1);
        flare.SetActive(true);
    }
    const int smokeSlot = scene->NewParticle();
    if (smokeSlot >= 0) {
        cParticle& smoke = *scene->particleSlots[smokeSlot];
        smoke.SetNumbers(50);
        smoke.SetSize(1000);
        smoke.SetLife(100);
        smoke.SetDepthTest(1);
        smoke.SetTexture(scene->LoadTexture("smoke", GL_REPEAT));
        smoke.SetRadius(10);
        smoke.SetStartColor(0.2f, 0.3f, 0.6f, 1);
        smoke.SetEndColor(0, 0, 0, 1);
        smoke.SetPosition(3000, 0, 3000);
        smoke.SetActive(true);
    }
    // Loaded once, ahead of the loop, and shared by all 64 rocks.
    const int rockTexture = scene->LoadTexture("ast1", GL_REPEAT);
    for (int i = 0; i < 64; ++i)
        if (cObj* rock = NewObj(*scene, "ast1")) PrepareRock(*rock, rockTexture);
    // The six faces of a closed box, each 1000 from the origin. Opposite faces are turned half a
    // circle apart, 90 against -90 or 0 against 180, so that the same side of the slab faces
    // inwards on each.
    const Placement walls[6] = {
        {{0, -1000, 0}, {0, 0, 0}},  {{-1000, 0, 0}, {0, 0, 90}},  {{0, 0, 1000}, {90, 0, 0}},
        {{1000, 0, 0}, {0, 0, -90}}, {{0, 0, -1000}, {-90, 0, 0}}, {{0, 1000, 0}, {180, 0, 0}},
    };
    for (const Placement& at : walls)
        if (cObj* wall = NewObj(*scene, "floor")) PrepareWall(*wall, at);
    scene->PhysicSetGravity(0, 0, 0);
    // The slot is used only when the call reports 1; otherwise the scene goes without rays.
    if (scene->NewLightScatter() == 1) {
        cLightScatter& rays = *scene->lightScatterSlot;
        rays.SetActive(true);
        rays.SetExposure(0.003f);
        rays.SetDecay(1.0f);
        rays.SetDensity(0.8f);
        rays.SetWeight(8.0f);
        rays.SetInvert(false);
    }
}

// Two cubes and a light: a flattened white cube far below as a ground, an unlit-textured one at the origin.
void GLView::Test_Shadowmap()
{
    // This builder sets no field of view, so the 60 degrees from ApplyStartupSettings stay.
    scene->SetUserSpeed(5, 1);
    scene->SetFeedback(true);
    scene->inputEnabled = 1;
    scene->SetPosition(0, 0, -3000);
    scene->SetRotation(0, 0, 0);
    scene->SetObjMode(-1);
    scene->SetColor(0, 0.3f, 0.5f, 1);

    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        // Between the cube at y = 0 and the ground's centre at y = -2200, and on the camera's side
        // of both.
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
    // The same white as the fog, so that fogged parts fade into the background.
    scene->SetColor(1, 1, 1, 1);
    scene->SetFogColor(1, 1, 1);
    // The clock's centre is 220 from the camera, 20 units into this 50-unit range, so its far
    // parts are fogged more than its near ones. Moving the camera means moving the range as well.
    scene->SetFogRange(200, 250);

    if (cLight* light = NewLight(*scene)) {
        light->SetDiffuse(1, 1, 1);
        light->SetAmbient(0, 0, 1);
        light->SetPosition(-6000, 0, -6000);
        light->SetActive(true);
    }
    cObj* clock = NewObj(*scene, "orologio");
    // The camera, fog and light are already set, so without an object slot the result is an empty
    // white view.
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
    // Comes after Center and SetEnvMode, so that the buffers take in what those calls changed, and
    // before the clock is made active.
    clock->UpdateVBOs(0);
    clock->SetActive(true);
}

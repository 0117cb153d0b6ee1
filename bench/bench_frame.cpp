// The start-up scene's frame through the shell's view, with the shipped settings, next to a bare loop that draws
// the same boxes with the same client arrays and calls but no engine, and the time from the view's construction
// to its first frame. Each runs on the offscreen context and on a real SDL window of the x11 driver, so that the
// frame compares with engines that only run in a window. SDL keeps the video driver it started with for the whole
// process, so one run measures one kind of surface: the offscreen one without DISPLAY, the window with it:
//
//     env -u DISPLAY build/bench/bench_frame
//     xvfb-run -a -s "-screen 0 1024x768x24" build/bench/bench_frame
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/StartUpScene.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "platform/SdlWindow.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"

namespace {

constexpr int kWidth = kMainWindowWidth;
constexpr int kHeight = kMainWindowHeight;
// Lets the first shader variants compile and the cubes leave their start positions before timing.
constexpr int kWarmUpFrames = 60;
// A started scene draws a frame on its first tick; the bound only stops a scene that never draws.
constexpr int kMaxTicksToFirstFrame = 100;
// Degrees of azimuth per frame: the camera orbits as a user dragging across the view would move it.
constexpr float kOrbitStep = 1;

enum Surface : int64_t { kOffscreen = 0, kWindow = 1 };

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Why this run cannot measure on the surface, or null when it can.
const char* Unavailable(Surface surface)
{
    if (surface == kWindow && !HasDisplay()) return "no DISPLAY: run under xvfb-run for the x11 window";
    if (surface == kOffscreen && HasDisplay()) return "DISPLAY is set: run with it unset for the offscreen context";
    return nullptr;
}

// The application's window as the application opens it, or the offscreen context of the same size and samples.
std::unique_ptr<SdlWindow> NewSurface(Surface surface)
{
    std::unique_ptr<SdlWindow> window;
    if (surface == kWindow) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        window = std::make_unique<SdlWindow>("Vorasta", kWidth, kHeight, true, false, true);
    } else {
        window = std::make_unique<OffscreenContext>(kWidth, kHeight, true);
    }
    window->MakeCurrent();
    return window;
}

// The first display builds the scene, the second starts it, as the application's start does.
void Display(GLView& view, SdlWindow& window)
{
    int width = 0;
    int height = 0;
    window.DrawableSize(width, height);
    view.DrawRect(width, height);
    view.DrawRect(width, height);
}

// One pass over the window's events, as each turn of the application's loop makes.
void DispatchEvents(GLView& view, SdlWindow& window)
{
    WindowEvent event;
    while (window.PollEvent(event)) AppDelegate::Dispatch(view, event);
}

// Ticks until one draws (the frame counter's period closes on the first drawn frame); false when none does.
bool DrawFirstFrame(GLView& view, SdlWindow& window)
{
    for (int tick = 0; tick < kMaxTicksToFirstFrame; ++tick) {
        DispatchEvents(view, window);
        view.RenderTimer();
        if (scene->lastFpsTime != 0) {
            glFinish();
            return true;
        }
    }
    return false;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The shell's start-up scene with the shipped settings, started and warmed up, its camera orbiting.
struct StartUp {
    explicit StartUp(Surface surface) : window(NewSurface(surface))
    {
        if (!window->IsOpen()) return;
        view = std::make_unique<GLView>(*window, StartUpBundle());
        Display(*view, *window);
        for (int i = 0; i < kWarmUpFrames; ++i) Frame();
    }
    ~StartUp()
    {
        view.reset();
        window.reset();
    }
    bool Ok() const { return view && scene && scene->objCount > 0; }
    // One turn of the application's loop, finished.
    void Frame()
    {
        scene->SpinCamera(kOrbitStep, 0);
        DispatchEvents(*view, *window);
        view->RenderTimer();
        glFinish();
    }
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<GLView> view;
};

// One draw of the bare loop: one opaque material of a visible object, placed and coloured as the engine draws it.
struct BareDraw {
    float model[16];
    const cVertex* vertices;
    const cVertex* normals;
    const cTex* uvs;
    const uint16_t* indices;
    GLsizei indexCount;
    GLfloat diffuse[4];
    GLfloat specular[4];
    GLfloat shininess;
    GLuint texture;
};

void CopyColor(const cColor& c, GLfloat (&out)[4])
{
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = c.alpha;
}

BareDraw DrawOf(const cObj& obj, const cSubObj& sub, const cMat& mat)
{
    BareDraw d{};
    std::copy(obj.modelMatrix, obj.modelMatrix + 16, d.model);
    d.vertices = sub.vertices;
    d.normals = sub.normals;
    d.uvs = sub.uvs;
    d.indices = mat.triangles;
    d.indexCount = 3 * mat.triCount;
    CopyColor(mat.diffuse, d.diffuse);
    CopyColor(mat.specular, d.specular);
    d.shininess = mat.shininess[0];
    d.texture = obj.ownerScene->ValidTexture(mat.texBase) ? obj.ownerScene->texSlots[mat.texBase].texId : 0;
    return d;
}

// The opaque materials the engine drew in its last frame, at the places it drew them.
void SnapshotDraws(const cScene& s, std::vector<BareDraw>& draws)
{
    draws.clear();
    for (int i = 0; i < s.objCount; ++i) {
        const cObj* obj = s.objSlots[i];
        if (!obj || !obj->active || !obj->visible) continue;
        for (int k = 0; k < obj->subCount; ++k) {
            const cSubObj& sub = obj->subs[k];
            if (!sub.visible) continue;
            for (int m = 0; m < sub.materialCount; ++m) {
                const cMat& mat = sub.materials[m];
                if (mat.triCount > 0 && !mat.isTransparent && mat.diffuse.alpha != 0)
                    draws.push_back(DrawOf(*obj, sub, mat));
            }
        }
    }
}

// The state every box shares, set once per frame: normalising and the light's colours stay as the engine set them.
void BareState()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
}

void BareFrame(const std::vector<BareDraw>& draws, const float* view, const float* light)
{
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    for (const BareDraw& d : draws) {
        glPushMatrix();
        glMultMatrixf(d.model);
        glTexCoordPointer(2, GL_FLOAT, 0, d.uvs);
        glNormalPointer(GL_FLOAT, 0, d.normals);
        glVertexPointer(3, GL_FLOAT, 0, d.vertices);
        glMaterialfv(GL_FRONT, GL_SPECULAR, d.specular);
        glMaterialf(GL_FRONT, GL_SHININESS, d.shininess);
        glColor4fv(d.diffuse);
        glBindTexture(GL_TEXTURE_2D, d.texture);
        glDrawElements(GL_TRIANGLES, d.indexCount, GL_UNSIGNED_SHORT, d.indices);
        glPopMatrix();
    }
}

// Also reports the slowest frame, the stall a user would see.
void EngineFrame(benchmark::State& state)
{
    const Surface surface = static_cast<Surface>(state.range(0));
    if (const char* why = Unavailable(surface)) {
        state.SkipWithError(why);
        return;
    }
    StartUp app(surface);
    if (!app.Ok()) {
        state.SkipWithError("no context or no start-up scene");
        return;
    }
    double triangles = 0;
    Clock::duration worst{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        app.Frame();
        worst = std::max(worst, Clock::now() - start);
        triangles += scene->triangleCount;
    }
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = Seconds(worst) * 1000;
}
BENCHMARK(EngineFrame)
    ->ArgName("x11_window")
    ->Arg(kOffscreen)
    ->Arg(kWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// The bare loop's own copy of the scene's rigid bodies, stepped as the scene steps its world: a program that shows
// the falling cubes without an engine still has to simulate them.
class BareWorld {
public:
    explicit BareWorld(const cScene& s) : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config)
    {
        world.setGravity(s.dynamicsWorld->getGravity());
        for (int i = 0; i < s.objCount; ++i) {
            const cObj* obj = s.objSlots[i];
            // The start-up scene's bodies are all boxes.
            if (obj && obj->rigidBody && obj->rigidBody->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE)
                Copy(*obj->rigidBody);
        }
    }
    BareWorld(const BareWorld&) = delete;
    BareWorld& operator=(const BareWorld&) = delete;
    ~BareWorld()
    {
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
    // At most one fixed substep of 1/60 s per call, as the scene's world takes.
    void Step(float seconds) { world.stepSimulation(seconds, 1, 1.0f / 60.0f); }

private:
    void Copy(const btRigidBody& from)
    {
        const auto* box = static_cast<const btBoxShape*>(from.getCollisionShape());
        shapes.push_back(std::make_unique<btBoxShape>(box->getHalfExtentsWithMargin()));
        const btScalar mass = from.getInvMass() > 0 ? 1 / from.getInvMass() : 0;
        btVector3 inertia(0, 0, 0);
        shapes.back()->calculateLocalInertia(mass, inertia);
        motions.push_back(std::make_unique<btDefaultMotionState>(from.getWorldTransform()));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, motions.back().get(), shapes.back().get(), inertia)));
        btRigidBody& body = *bodies.back();
        body.setRestitution(from.getRestitution());
        body.setFriction(from.getFriction());
        body.setDamping(from.getLinearDamping(), from.getAngularDamping());
        body.setLinearVelocity(from.getLinearVelocity());
        body.setAngularVelocity(from.getAngularVelocity());
        world.addRigidBody(&body);
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// The scene's clock without the time the bare frames took: between two of its frames the engine sees only its
// own time pass, as it does running alone, so that its simulation takes as many substeps per frame as then.
Clock::duration bareTimeSoFar{};

int64_t EngineClock()
{
    const auto sinceStart = (Clock::now() - bareTimeSoFar).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
}

// The reported time is the bare frame's; each steps its copy of the bodies by the time the engine frame just
// before it took, draws the boxes where that engine frame drew them, on the same surface, and ends as the engine's
// does: a swap, the window's events, a finish. That engine frame is timed too, so the ratio compares both on the
// same boxes at the same moments; engine_per_drawing leaves the bare frame's simulation out of the comparison.
void BareLoopFrame(benchmark::State& state)
{
    const Surface surface = static_cast<Surface>(state.range(0));
    if (const char* why = Unavailable(surface)) {
        state.SkipWithError(why);
        return;
    }
    StartUp app(surface);
    if (!app.Ok()) {
        state.SkipWithError("no context or no start-up scene");
        return;
    }
    std::vector<BareDraw> draws;
    BareWorld bodies(*scene);
    double triangles = 0;
    double engineTriangles = 0;
    Clock::duration engine{};
    Clock::duration bare{};
    Clock::duration simulation{};
    bareTimeSoFar = {};
    util_SetClockHook(EngineClock);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        app.Frame();
        const Clock::time_point drawn = Clock::now();
        engineTriangles += scene->triangleCount;
        SnapshotDraws(*scene, draws);
        const Clock::time_point snapped = Clock::now();
        bodies.Step(static_cast<float>(Seconds(drawn - start)));
        const Clock::time_point simulated = Clock::now();
        BareState();
        BareFrame(draws, scene->modelviewMatrix, scene->lightSlots[0]->glPosition);
        app.window->SwapBuffers();
        WindowEvent event;
        while (app.window->PollEvent(event)) {}
        glFinish();
        const Clock::time_point end = Clock::now();
        engine += drawn - start;
        bare += end - snapped;
        simulation += simulated - snapped;
        bareTimeSoFar += end - drawn;
        state.SetIterationTime(Seconds(end - snapped));
        for (const BareDraw& d : draws) triangles += d.indexCount / 3;
    }
    util_SetClockHook(nullptr);
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
    state.counters["engine_triangles"] = benchmark::Counter(engineTriangles, benchmark::Counter::kAvgIterations);
    state.counters["engine_ms"] = benchmark::Counter(Seconds(engine) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_simulation_ms"] =
        benchmark::Counter(Seconds(simulation) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["engine_per_bare"] = Seconds(bare) > 0 ? Seconds(engine) / Seconds(bare) : 0;
    state.counters["engine_per_drawing"] =
        Seconds(bare - simulation) > 0 ? Seconds(engine) / Seconds(bare - simulation) : 0;
}
BENCHMARK(BareLoopFrame)
    ->ArgName("x11_window")
    ->Arg(kOffscreen)
    ->Arg(kWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

// From the view's construction to its first drawn frame: scene, textures, models, bodies and the frame itself.
// The surface is made before the clock runs.
void StartToFirstFrame(benchmark::State& state)
{
    const Surface surface = static_cast<Surface>(state.range(0));
    if (const char* why = Unavailable(surface)) {
        state.SkipWithError(why);
        return;
    }
    StartUpBundle();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<SdlWindow> window = NewSurface(surface);
        if (!window->IsOpen()) {
            state.SkipWithError("no context");
            break;
        }
        state.ResumeTiming();
        auto view = std::make_unique<GLView>(*window, StartUpBundle());
        Display(*view, *window);
        const bool drawn = DrawFirstFrame(*view, *window);
        state.PauseTiming();
        view.reset();
        window.reset();
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the started scene drew no frame");
            break;
        }
    }
}
BENCHMARK(StartToFirstFrame)
    ->ArgName("x11_window")
    ->Arg(kOffscreen)
    ->Arg(kWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace

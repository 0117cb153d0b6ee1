/*
 * Sets up the scene's state, owns the elements in its slots and releases them. The constructor
 * zeroes the object, lets InitParams set the defaults, then derives the folders, checks the
 * renderer and prepares the textures. The methods that create and delete objects and lights use
 * the slots helpers, whose counts reach at least to the highest occupied slot, so loops up to a
 * count must skip holes. DeleteScene makes the context current, runs CleanUp and then releases
 * what the slots do not hold. DestroyScript and DrainScript cooperate through drainingScript,
 * because a script can destroy its own host while running.
 */
#include "engine/cScene.h"

#include <FreeImage.h>

#include <cstring>
#include <ctime>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cCSG.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cLightScatter.h"
#include "effects/cParticle.h"
#include "effects/cShadow.h"
#include "effects/cShadowMap.h"
#include "effects/cSkybox.h"
#include "effects/cTexGfx.h"
#include "effects/cWater.h"
#include "engine/cLight.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "platform/GLContext.h"

namespace {

const char* const kResourcesSuffix = "/Contents/Resources/";

// A staging copy: SetFolders fills all three paths here first, so a path that does not fit leaves
// the scene's own folders as they were.
struct SceneFolders {
    char data[SCENE_PATH_SIZE];
    char app[SCENE_PATH_SIZE];
    char bundle[SCENE_PATH_SIZE];
};

// Derives the three folders from a bundle path; false when any of them would not fit.
bool ComputeFolders(const char* bundlePath, SceneFolders& out)
{
    if (!bundlePath) return false;
    if (!util_FormatPath(out.bundle, sizeof out.bundle, "%s", bundlePath)) return false;
    // A bundle at /Apps/Demo.app gives /Apps/Demo.app/Contents/Resources/, with the closing slash
    // that lets a file name be appended directly.
    if (!util_FormatPath(out.data, sizeof out.data, "%s%s", bundlePath, kResourcesSuffix)) return false;
    util_GetAppFolder(out.app, out.bundle);
    return true;
}

void SetIdentity(float (&m)[16])
{
    // The diagonal of a 4 by 4 matrix stored in 16 floats lies at 0, 5, 10 and 15, the multiples
    // of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

cScene::cScene(void* window, GLContext* context, const char* bundlePath)
{
    // Start from all-zero so that every slot, count and table entry is defined before InitParams.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    SetIdentity(modelviewMatrix);
    transitionColor = {1, 1, 1, 1};
    hostWindow = window;
    glContext = context;
    // InitParams leaves the four fields set above alone but resets the folders to "/", so
    // SetFolders has to come after it.
    InitParams();
    if (!SetFolders(bundlePath))
        WriteLog("Bundle path does not fit in %d characters, data folder stays \"/\"", SCENE_PATH_SIZE - 1);
    CheckRenderer();
    InitTextures();
    measuredFps = 0;
    frameCounter = 0;
    frameDelay = 0;
}

cScene::~cScene()
{
    DeleteScene();
}

// Empties the slots without deleting what they hold, so it may run only while the scene owns no
// elements; in the constructor the zeroing before it ensures that.
bool cScene::InitParams()
{
    lastKeyCode = 0;
    mousePrev = {0, 0};
    mouseCur = {0, 0};
    viewHeight = 0;
    viewWidth = 0;
    wantedFps = 1000;
    frameDelay = 0;
    measuredFps = 0;
    frameCounter = 0;
    overlayCount = 0;
    fullScreenView = 0;
    textureSizeLimit = 0;
    moveSpeed = 10;
    turnSpeed = 1;
    stereoEye = 0.3f;
    stereoLen = 0.4f;
    texFilter = 6;
    stereoEnabled = false;
    anisotropicEnabled = true;
    anisotropyLevel = 2;
    trilinearEnabled = true;
    vsyncEnabled = false;
    multisampleEnabled = true;
    envMapsEnabled = true;
    shadowsEnabled = true;
    fogEnabled = false;
    programsEnabled = true;
    bumpEnabled = true;
    dot3Enabled = true;
    compressionEnabled = false;
    flareOcclusionEnabled = true;
    reflectionPass = false;
    alphaThreshold = 0;
    showFps = false;
    geometryMode = 0;
    lightmapsEnabled = true;
    collisionEnabled = 0;
    inputEnabled = 0;
    orthoProjection = false;
    objectMode = -1;
    keyBackward = 126;
    keyForward = 125;
    keyTurnLeft = 123;
    keyTurnRight = 124;
    keyScreenshot = 5;
    keyStereo = 1;
    keyEyeMinus = 18;
    keyEyePlus = 19;
    keyLenMinus = 20;
    keyLenPlus = 21;
    keyObjectMode = 8;
    keyDrawMode = 2;
    keyGeometry = 34;
    keyShowFps = 3;
    fovAngle = 60;
    cameraPos = {0, 0, 0};
    cameraRot = {0, 0, 0};
    spinElevation = 0;
    spinAzimuth = 90;
    spinDistance = 0;
    sceneScale = {1, 1, 1};
    specularProgram = -1;
    normalMapProgram = -1;
    bumpProgram = -1;
    lastFpsTime = 0;
    lastFrameTime = 0;
    drawMode = 4;
    fogStart = 1;
    fogEnd = 1;
    clearColor = {0, 0, 0, 1};
    farClip = 80000;
    nearClip = 1;
    renderRunning = false;
    pickedObject = -1;
    matrixDirty = true;
    triangleCount = 0;
    fontSlot = 0;
    globalEnvCube = 0;
    transitionActive = false;
    transitionLastStep = 0;

    util_SeedRandom(static_cast<unsigned>(time(nullptr)));
    frameTime = GetTickCount();

    std::memset(objSlots, 0, sizeof objSlots);
    std::memset(shadowSlots, 0, sizeof shadowSlots);
    std::memset(flareSlots, 0, sizeof flareSlots);
    std::memset(csgSlots, 0, sizeof csgSlots);
    std::memset(lightSlots, 0, sizeof lightSlots);
    std::memset(waterSlots, 0, sizeof waterSlots);
    std::memset(fluidSlots, 0, sizeof fluidSlots);
    std::memset(texGfxSlots, 0, sizeof texGfxSlots);
    std::memset(particleSlots, 0, sizeof particleSlots);
    std::memset(deformSlots, 0, sizeof deformSlots);
    std::memset(keyFramerSlots, 0, sizeof keyFramerSlots);
    skyboxSlot = nullptr;
    blurSlot = nullptr;
    glowSlot = nullptr;
    bloomSlot = nullptr;
    scriptSlot = nullptr;
    radSlot = nullptr;
    shadowMapSlot = nullptr;
    lightScatterSlot = nullptr;
    objCount = shadowCount = csgCount = lightCount = flareCount = waterCount = 0;
    fluidCount = texGfxCount = particleCount = deformCount = keyFramerCount = 0;

    // These stay in force when SetFolders fails, which is why the constructor's message speaks of
    // "/".
    std::strcpy(dataFolder, "/");
    std::strcpy(appFolder, "/");
    bundleFolder[0] = '\0';

    PhysicStart(0, -10, 0);
    FreeImage_Initialise(false);
    // Pairs this initialisation with a single FreeImage_DeInitialise, even when DeleteScene runs
    // again from the destructor.
    freeImageStarted = true;
    return true;
}

// Safe to run twice: the programs, textures, font tables and the world are each released once.
bool cScene::DeleteScene()
{
    renderRunning = false;
    // Current first: the effects' destructors that CleanUp runs delete their GL objects.
    MakeCurrent();
    CleanUp();
    DeleteBaseVP();
    FreeTextures();
    DeleteFontMetric();
    if (freeImageStarted) FreeImage_DeInitialise();
    freeImageStarted = false;
    PhysicStop();
    return true;
}

bool cScene::CleanUp()
{
    // The baker first: its destructor reads the objects and their textures.
    DeleteRad();
    // With false the active flag is left as it is, but Destroy still empties the slot before the
    // destructor runs, so a destructor that looks up its own slot finds null.
    slots::Destroy(skyboxSlot, false);
    slots::Destroy(blurSlot, false);
    slots::Destroy(glowSlot, false);
    slots::Destroy(bloomSlot, false);
    slots::Destroy(shadowMapSlot, false);
    slots::Destroy(lightScatterSlot, false);
    DestroyScript();
    // Runs over whole arrays, not up to the counts. Deletion goes index by index, so an effect in
    // slot 5 outlives the object in slot 2, and its destructor cannot count on that object.
    for (int i = 0; i < MAX_SLOTS; ++i) {
        slots::Destroy(texGfxSlots[i], false);
        slots::Destroy(flareSlots[i], false);
        slots::Destroy(particleSlots[i], false);
        slots::Destroy(deformSlots[i], false);
        slots::Destroy(waterSlots[i], false);
        slots::Destroy(fluidSlots[i], false);
        slots::Destroy(shadowSlots[i], false);
        slots::Destroy(csgSlots[i], false);
        slots::Destroy(objSlots[i], false);
        slots::Destroy(keyFramerSlots[i], false);
    }
    for (int i = 0; i < MAX_LIGHTS; ++i) slots::Destroy(lightSlots[i], false);
    objCount = shadowCount = csgCount = lightCount = flareCount = waterCount = 0;
    fluidCount = texGfxCount = particleCount = deformCount = keyFramerCount = 0;
    DeleteFontMetric();
    // 0 means no texture here; resetting both fields below keeps a second CleanUp from freeing the
    // same entries again.
    if (fontSlot != 0) FreeTexture(fontSlot);
    if (globalEnvCube != 0) FreeTexture(globalEnvCube);
    fontSlot = 0;
    globalEnvCube = 0;
    return true;
}

void cScene::Start()
{
    renderRunning = true;
}

void cScene::Stop()
{
    renderRunning = false;
}

bool cScene::SetFolders(const char* bundlePath)
{
    SceneFolders folders;
    if (!ComputeFolders(bundlePath, folders)) return false;
    std::memcpy(bundleFolder, folders.bundle, sizeof bundleFolder);
    std::memcpy(dataFolder, folders.data, sizeof dataFolder);
    std::memcpy(appFolder, folders.app, sizeof appFolder);
    return true;
}

char* cScene::GetFolderData()
{
    return dataFolder;
}

void cScene::UpdateObjects()
{
    matrixDirty = true;
    // With objects in slots 0 and 2 the count is 3 and slot 1 is null, hence the test inside the
    // loop.
    for (int i = 0; i < objCount; ++i)
        if (objSlots[i]) objSlots[i]->moved = true;
}

// Returns 1 when the indices address something that exists. A mat or vertex of -1 leaves that
// index unchecked, while obj and sub must always be real: with 2 materials, mat 1 and -1 pass and
// mat 2 gives 0.
int cScene::objCheck(int obj, int sub, int mat, int vertex)
{
    if (obj < 0 || obj >= MAX_SLOTS || !objSlots[obj]) return 0;
    const cObj& o = *objSlots[obj];
    if (sub < 0 || sub >= o.subCount) return 0;
    const cSubObj& s = o.subs[sub];
    if (mat != -1 && (mat < 0 || mat >= s.materialCount)) return 0;
    if (vertex != -1 && (vertex < 0 || vertex >= s.vertexCount)) return 0;
    return 1;
}

int cScene::NewObj(const char* name, bool center)
{
    const int slot = slots::Create(objSlots, objCount, this);
    // The object is already in its slot and counted when Load runs, so code reached from Load can
    // find it through the scene. With a full table nothing is loaded and -1 is returned.
    if (slot >= 0) objSlots[slot]->Load(name, center);
    return slot;
}

int cScene::DeleteObj(int slot)
{
    // With slots 0 and 3 taken, deleting 3 lowers the count from 4 to 1. Deleting the last object
    // leaves the count unchanged, and an empty or out-of-range slot is ignored, still returning 1.
    slots::Delete(objSlots, objCount, slot);
    return 1;
}

int cScene::NewScript(const char* name)
{
    // The old host leaves the slot first, so the slot is null while the new parser's constructor
    // runs.
    DestroyScript();
    scriptSlot = new cParser(this, name);
    return 1;
}

int cScene::DeleteScript()
{
    if (!scriptSlot) return 1;
    scriptSlot->SetActive(false);
    DestroyScript();
    return 1;
}

void cScene::DestroyScript()
{
    if (!scriptSlot) return;
    // The host's PopCmd is still on the call stack here, and deleting it would make that call
    // return into freed memory. It is only marked instead, and DrainScript deletes it. The slot is
    // emptied in both cases, so a new script can move in at once.
    if (scriptSlot == drainingScript) {
        scriptSlot->active = false;
        scriptSlot->detached = true;
    } else {
        delete scriptSlot;
    }
    scriptSlot = nullptr;
}

// A host destroyed by one of its own commands ("cleanup") is deleted once its drain has returned.
void cScene::DrainScript()
{
    // Kept in a local because a command may empty or refill scriptSlot during PopCmd. If it calls
    // NewScript, the slot holds the new host afterwards, while this pointer still names the old
    // one, now detached and deleted below.
    cParser* host = scriptSlot;
    if (!host || !host->active) return;
    drainingScript = host;
    host->PopCmd();
    drainingScript = nullptr;
    if (host->detached) delete host;
}

// A light drives the OpenGL light of its own slot, so slot 0 is always GL_LIGHT0, the key light.
int cScene::NewLight()
{
    // Done in separate steps instead of through slots::Create, since the light's constructor needs
    // the slot number and sends GL state at once, for which the context must be current.
    const int slot = slots::FirstFree(lightSlots);
    if (slot < 0) return -1;
    MakeCurrent();
    slots::Claim(lightSlots, lightCount, slot, new cLight(this, slot));
    return slot;
}

int cScene::NewLight(int followedObject)
{
    const int slot = NewLight();
    // A followedObject of -1 gives a free light. Other values are not checked here, because the
    // light tests the slot each time it renders.
    if (slot >= 0) lightSlots[slot]->SetObject(followedObject);
    return slot;
}

int cScene::DeleteLight(int slot)
{
    // The light's destructor disables its OpenGL light, so the slot's number can be taken over by
    // a later NewLight.
    slots::Delete(lightSlots, lightCount, slot);
    return 1;
}

void cScene::SetAlphaTest(float threshold)
{
    alphaThreshold = threshold;
}

void cScene::MakeCurrent()
{
    // A scene built with a null context passes through here without effect, so callers need no
    // test of their own.
    if (glContext) glContext->MakeCurrent();
}

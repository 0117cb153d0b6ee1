// Hostile arguments for every script word: each argument of each word of each command in turn -1, 65536,
// 1e9, -1e9 and NaN, sent to a small scene that holds one element of every kind. The drain must take every
// command and the frames after it must be drawn: no crash, no hang, no undefined behaviour.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cCSG.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cTexGfx.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cParticle.h"
#include "effects/cRad.h"
#include "effects/cShadow.h"
#include "effects/cSkybox.h"
#include "effects/cWater.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScriptSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

// The values each argument takes in turn; the script language has no NaN literal, but 0 / 0 is one.
const char* const kHostile[] = {"-1", "65536", "1000000000", "-1000000000", "(0 / 0)"};

// Arguments other than the one under test: 0 for an element index (element 0 exists), 1 for the rest.
constexpr const char* kIndex = "0";
constexpr const char* kOther = "1";

// A command that waits for its result: what comes after it reaches a later drain.
constexpr const char* kWait = " w = status keystate(0);\n";

enum class Form {
    Indexed,  // keyword index word (arguments);
    Plain,    // keyword word (arguments);
    Value,    // x = keyword word(arguments);
};

// One statement of the language and the words of its command code. New codes and words are new rows.
struct Statement {
    const char* name;
    const char* keyword;
    Form form;
    int arguments;  // the longest argument list the statement takes
    std::vector<const char*> words;
};

// The "object" words cannot be written (a keyword), but a word that contains them reaches the same
// operation: "objects" stands for them.
const Statement kStatements[] = {
    {"Scene",
     "scene",
     Form::Plain,
     5,
     // "cleanup" is left out: it empties the scene that the frames after the sweep are to draw.
     {"start",    "stop",    "draw",   "fogrange", "fogcolor", "fov",     "clip",    "camera",  "color",
      "fade",     "size",    "save",   "swaptex",  "geometry", "wantfps", "setspin", "spincam", "position",
      "rotation", "tfilter", "transp", "keybd",    "speed",    "focus",   "collide", "cubemap", "shader",
      "vprog",    "fprog",   "glsl",   "shadparm", "vpparm",   "fpparm"}},
    {"Object", "object", Form::Indexed, 4, {"active",  "update",  "diffuse",   "ambient", "specular", "shininess",
                                            "blend",   "alpha",   "lighted",   "smooth",  "fog",      "drawmode",
                                            "lmmode",  "envmode", "bumplevel", "texture", "deftex",   "mattex",
                                            "matcolr", "matcolg", "matcolb",   "matcola", "cull",     "test",
                                            "mask",    "transp",  "tmode",     "range",   "position", "rotation",
                                            "scale",   "matrix",  "fixed",     "lmreset", "vertex",   "x_value",
                                            "y_value", "z_value", "x_array",   "y_array", "z_array",  "shader",
                                            "vprog",   "fprog",   "glsl"}},
    {"Light",
     "light",
     Form::Indexed,
     3,
     {"active", "diffuse", "ambient", "specular", "position", "objects", "shininess", "exponent", "cutoff",
      "attenuation", "direction"}},
    {"TexGfx",
     "texgfx",
     Form::Indexed,
     3,
     {"active", "defobj", "shift", "size", "addtex", "change", "position", "angle", "reflect", "target"}},
    {"Water", "water", Form::Indexed, 3, {"active", "defobj", "speed", "wave", "coord", "sorttriangles"}},
    {"Particle", "particle", Form::Indexed, 4, {"active", "total",   "rgb1",     "rgb2",    "size",   "test",
                                                "blend",  "texture", "life",     "dead",    "direct", "accel",
                                                "radius", "speed",   "volume",   "casual",  "single", "space",
                                                "add",    "offset",  "position", "rotation"}},
    {"Flare",
     "flare",
     Form::Indexed,
     4,
     {"active", "test", "speed", "color", "size", "texture", "change", "position", "add", "offset", "lens", "set"}},
    // Any other word names the sky box's textures: "clouds" names the six images the scene has.
    {"SkyBox", "skybox", Form::Plain, 3, {"active", "size", "rotation", "color", "clouds"}},
    {"KeyFramer",
     "framer",
     Form::Indexed,
     4,
     {"active", "objects", "speed", "loop", "start", "total", "totalkeys", "addkey", "frames", "position", "rotation",
      "trimangle", "trimpos", "freeangle"}},
    {"Deformer", "deform", Form::Indexed, 4, {"active", "objects", "speed", "spin", "position", "blend", "scale"}},
    {"Radiosity",
     "radio",
     Form::Plain,
     2,
     {"litpower", "lmsize", "scrsize", "lmangle", "lmoangle", "polydiv", "polyodiv", "darklevel", "lowshadow",
      "savemode", "calc", "texreset"}},
    {"Shadow", "shadow", Form::Indexed, 4, {"defobj", "active", "color", "nolight", "volume", "setlen"}},
    {"Csg", "csg", Form::Indexed, 4, {"active", "settings", "opmode", "object1", "object2"}},
    {"Fluid",
     "fluide",
     Form::Indexed,
     4,
     {"active", "defobj", "speed", "duration", "wavetime", "waveweight", "addimpulse", "addperturb", "sortfaces",
      "update"}},
    // The single screen effects take any index.
    {"Bloom", "bloom", Form::Indexed, 4, {"active", "color", "fullscreen", "settings", "numelems", "offset"}},
    {"MotionTrail", "blur", Form::Indexed, 4, {"active", "color", "duration", "scale"}},
    {"Glow", "glow", Form::Indexed, 4, {"active", "color", "settings", "numelems", "offset"}},
    {"New",
     "new",
     Form::Value,
     2,
     {"cFramer", "cDeform", "cParticle", "cLight", "cFlare", "cWater", "cBloom", "cGlow", "cBlur", "cShadow", "cCSG",
      "cFluide", "cTexgfx", "cSkybox", "cRad"}},
    {"Status", "status", Form::Value, 1, {"cFramer",  "cDeform", "cParticle", "cLight",   "cFlare",   "cWater",
                                          "cFluide",  "cBloom",  "cGlow",     "cBlur",    "cShadow",  "cCSG",
                                          "cTextgfx", "cSkybox", "cObject",   "cObjPX",   "cObjPY",   "cObjPZ",
                                          "cObjRX",   "cObjRY",  "cObjRZ",    "cCamPX",   "cCamPY",   "cCamPZ",
                                          "cCamRX",   "cCamRY",  "cCamRZ",    "keystate", "selection"}},
    // "all" is left out: it empties the scene.
    {"Delete",
     "delete",
     Form::Value,
     1,
     {"cObject", "cShadow", "cBlur", "cGlow", "cBloom", "cCSG", "cLight", "cFlare", "cWater", "cFluide", "cTexgfx",
      "cParticle", "cSkybox", "cDeform", "cFramer", "cRadio"}},
};

// Every word with every argument in turn set to every hostile value, the others ordinary. Each command
// waits for its drain, so that every hostile value meets a frame before the next one replaces it.
std::string SweepScript(const Statement& s)
{
    const bool indexed = s.form == Form::Indexed;
    const int positions = s.arguments + (indexed ? 1 : 0);
    std::string script;
    for (const char* word : s.words)
        for (int at = 0; at < positions; ++at)
            for (const char* hostile : kHostile) {
                std::string args;
                for (int i = indexed ? 1 : 0; i < positions; ++i)
                    args += std::string(i == (indexed ? 1 : 0) ? "" : ", ") + (i == at ? hostile : kOther);
                const std::string index = at == 0 ? hostile : kIndex;
                switch (s.form) {
                case Form::Indexed:
                    script += std::string(s.keyword) + " " + index + " " + word + " (" + args + ");" + kWait;
                    break;
                case Form::Plain:
                    script += std::string(s.keyword) + " " + word + " (" + args + ");" + kWait;
                    break;
                case Form::Value:
                    script += std::string("x = ") + s.keyword + " " + word + "(" + args + ");\n";
                    break;
                }
            }
    // The scene words can stop the frames; they are to be drawn.
    return script + "scene start;\n";
}

std::string ParamName(const ::testing::TestParamInfo<Statement>& info)
{
    return info.param.name;
}

void PrintTo(const Statement& s, std::ostream* out)
{
    *out << s.name;
}

// A grid under water in slot 0, a grid under fluid in slot 1, boxes in slots 2 to 4 that carry the particles,
// the deformer, the key framer, the shadow and the CSG operation, a lit sky box, a flare and the baker, in
// view of the camera; bloom, glow and the motion trail on.
class ScriptSweep : public ScriptSceneTest, public ::testing::WithParamInterface<Statement> {
protected:
    ScriptSweep() : ScriptSceneTest("scriptsweep") {}

    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(MakeXzGrid(*scene, {8}), i);
            scene->objSlots[i]->SetLight(true);
            scene->objSlots[i]->SetPosition(-4.0f + 6 * i, -2, -10);
        }
        for (int i = 2; i < 5; ++i) {
            ASSERT_EQ(AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, {1, 0.5f, 0.25f, 1}), i);
            scene->objSlots[i]->SetPosition(-3.0f + 3 * (i - 2), 1, -15);
        }
        ASSERT_EQ(scene->NewLight(), 0);
        scene->lightSlots[0]->SetPosition(0, 20, 0);
        scene->lightSlots[0]->SetActive(true);

        ASSERT_EQ(scene->NewWater(0), 0);
        scene->waterSlots[0]->active = true;
        ASSERT_EQ(scene->NewFluide(1), 0);
        scene->fluidSlots[0]->SetActive(true);
        ASSERT_EQ(scene->NewParticle(2), 0);
        scene->particleSlots[0]->AddEmitter(2, 0, 0, 0, 0, 0);
        scene->particleSlots[0]->SetTexture(white);
        scene->particleSlots[0]->active = true;
        ASSERT_EQ(scene->NewFlare(), 0);
        scene->flareSlots[0]->SetTexture(white);
        scene->flareSlots[0]->SetPosition(0, 5, 30);
        scene->flareSlots[0]->active = true;
        const char* const faces[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};
        for (const char* face : faces) WriteImage(std::string("clouds") + face, {40, 80, 200});
        ASSERT_EQ(scene->NewSkybox(), 1);
        ASSERT_GT(scene->skyboxSlot->SetTexture("clouds"), 0);
        scene->skyboxSlot->active = true;
        // A texture animator reflecting into the first grid's environment layer and scrolling it.
        ASSERT_EQ(scene->NewTexGfx(0), 0);
        cTexGfx& animator = *scene->texGfxSlots[0];
        animator.SetObject(0, 0, 0);
        animator.SetTexture(white);
        animator.SetShift(0.01f, 0, 10);
        animator.SetReflectParam(10, 60);
        animator.active = true;
        ASSERT_EQ(scene->NewKeyframer(4), 0);
        cKeyFramer& framer = *scene->keyFramerSlots[0];
        framer.AddKeys(3, 10);
        framer.SetKeyPosition(1, 3, 1, 15);
        framer.Start();
        framer.active = 1;
        ASSERT_EQ(scene->NewDeform(2), 0);
        scene->deformSlots[0]->SetSpinner(1, 2, 3);
        scene->deformSlots[0]->active = 1;
        ASSERT_EQ(scene->NewShadow(2, -1), 0);
        scene->shadowSlots[0]->SetActive(true);
        ASSERT_EQ(scene->NewCSG(3, 4, true), 0);
        scene->csgSlots[0]->SetActive(true);
        // A baker whose sides fit the view, so that its bake word really bakes.
        ASSERT_EQ(scene->NewRad(), 1);
        scene->radSlot->SetLightmapSize(16);
        scene->radSlot->SetScreenSize(8);
        scene->radSlot->SetSaveMode(false);
        ASSERT_EQ(scene->NewBloom(), 1);
        scene->bloomSlot->SetActive(true);
        ASSERT_EQ(scene->NewGlow(), 1);
        scene->glowSlot->SetActive(true);
        ASSERT_EQ(scene->NewBlur(), 1);
        scene->blurSlot->SetActive(true);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            AdvanceClock(100);
            scene->Render();
        }
    }
};

TEST_P(ScriptSweep, HostileArgumentsAreTakenAndTheFramesAfterThemDrawn)
{
    Frames(2);
    drawnTicks = true;
    const std::string script = SweepScript(GetParam());
    ASSERT_TRUE(Run(script, 20000)) << "every command is a word of its code and must be accepted";
    drawnTicks = false;
    Frames(4);
    EXPECT_TRUE(scene->scriptSlot->active);
    EXPECT_TRUE(scene->renderRunning);
}

INSTANTIATE_TEST_SUITE_P(EveryWord, ScriptSweep, ::testing::ValuesIn(kStatements), ParamName);

}  // namespace

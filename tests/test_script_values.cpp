// The commands that give a script a value: load by the kind of file found, and the new, status and
// delete tables run in order on an empty scene; words they refuse, and deletes that empty the scene
// from inside the script's own drain.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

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
#include "effects/cShadow.h"
#include "effects/cSkybox.h"
#include "effects/cWater.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScriptSceneTest.h"

namespace {

const char* const kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char* const kVertexShader = "void main()\n{\n    gl_Position = ftransform();\n}\n";
const char* const kFragmentShader = "void main()\n{\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";
const char* const kArbVertexProgram =
    "!!ARBvp1.0\nDP4 result.position.x, state.matrix.mvp.row[0], vertex.position;\n"
    "DP4 result.position.y, state.matrix.mvp.row[1], vertex.position;\n"
    "DP4 result.position.z, state.matrix.mvp.row[2], vertex.position;\n"
    "DP4 result.position.w, state.matrix.mvp.row[3], vertex.position;\nEND\n";

// One value expression and the result it must give the script.
struct ValueCase {
    const char* expression;
    float expected;
};

GLint CurrentProgram()
{
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// A stopped scene that holds nothing but its font and a white texture.
class ScriptValues : public ScriptSceneTest {
protected:
    ScriptValues() : ScriptSceneTest("scriptvalues") {}

    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene->Stop();
    }

    // The cases as one script, each expression's value in a variable of its own; then each value
    // checked in order.
    void RunValues(const std::string& tag, const std::vector<ValueCase>& cases)
    {
        std::string script;
        for (size_t i = 0; i < cases.size(); ++i) script += Name(tag, i) + " = " + cases[i].expression + ";\n";
        ASSERT_TRUE(Run(script));
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(Var(Name(tag, i).c_str()), cases[i].expected) << cases[i].expression;
    }

    static std::string Name(const std::string& tag, size_t i) { return tag + "_" + std::to_string(i); }
};

TEST_F(ScriptValues, LoadChoosesByTheFileFound)
{
    ASSERT_TRUE(bundle.Write("box.obj", kTriangleObj));
    WriteImage("box", {255, 0, 0});
    WriteImage("checker", {0, 255, 0});
    ASSERT_TRUE(bundle.Write("prog.vert", kVertexShader));
    ASSERT_TRUE(bundle.Write("prog.frag", kFragmentShader));
    ASSERT_TRUE(bundle.Write("arb.vp", kArbVertexProgram));
    ASSERT_TRUE(Run("lm = load(\"box\");\nli = load(\"checker\");\nlg = load(\"prog\");\nla = load(\"arb\");\n"));

    EXPECT_EQ(Var("lm"), 0) << "the model is probed before the image";
    ASSERT_NE(scene->objSlots[0], nullptr);
    EXPECT_STREQ(scene->objSlots[0]->modelName, "box");
    EXPECT_LT(scene->CheckTexture("box"), 0) << "the image of the same name stays unloaded";

    const int image = static_cast<int>(Var("li"));
    ASSERT_TRUE(scene->ValidTexture(image));
    EXPECT_STREQ(scene->texSlots[image].fileName, "checker");

    const int program = static_cast<int>(Var("lg"));
    ASSERT_GT(program, 0);
    EXPECT_TRUE(glIsProgram(static_cast<GLuint>(program)));
    EXPECT_EQ(CurrentProgram(), 0) << "fixed function again after the load";

    const int arb = static_cast<int>(Var("la"));
    ASSERT_GT(arb, 0);
    EXPECT_TRUE(glIsProgramARB(static_cast<GLuint>(arb)));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB)) << "bound, not switched on";

    // Nothing of the name: refused, and the waiting script never receives a value.
    const std::string out = RunRefused("ln = 77;\nln = load(\"nosuch\");\nscene fov (33);\n");
    EXPECT_EQ(out, "script error\nunrecognized command: <nosuch>\n");
    EXPECT_EQ(Var("ln"), 77);
    EXPECT_NE(scene->fovAngle, 33);
}

// Every kind made once or twice on an empty scene, its state read back with status, then deleted.
TEST_F(ScriptValues, NewStatusAndDeleteTables)
{
    RunValues("nw", {
                        {"new cFramer", 0},
                        {"new cFramer(5)", 1},
                        {"new cDeform", 0},
                        {"new cParticle", 0},
                        {"new cLight", 0},
                        {"new cLight(2)", 1},
                        {"new cFlare", 0},
                        {"new cWater", 0},
                        // The single kinds: 1 for the one made, 0 while it exists.
                        {"new cBloom", 1},
                        {"new cBloom(5, 6)", 0},
                        {"new cGlow", 1},
                        {"new cGlow", 0},
                        {"new cBlur", 1},
                        {"new cBlur", 0},
                        {"new cShadow(3)", 0},
                        {"new cShadow(3, -1)", 1},
                        {"new cCSG(1, 2)", 0},
                        {"new cFluide", 0},
                        {"new cTexgfx(4)", 0},
                        {"new cSkybox", 1},
                        {"new cSkybox", 0},
                        {"new cRadio", 1},
                        {"new cRad", 1},
                    });
    EXPECT_EQ(scene->keyFramerSlots[0]->objIndex, -1) << "without an argument: the camera";
    EXPECT_EQ(scene->keyFramerSlots[1]->objIndex, 5);
    EXPECT_EQ(scene->lightSlots[0]->followedObject, -1) << "without an argument: free-standing";
    EXPECT_EQ(scene->lightSlots[1]->followedObject, 2);
    EXPECT_EQ(scene->particleSlots[0]->objIndex, -1);
    EXPECT_EQ(scene->flareSlots[0]->objIndex, -1);
    EXPECT_FALSE(scene->waterSlots[0]->objectSet);
    EXPECT_EQ(scene->shadowSlots[0]->meshIndex, 0) << "one argument: the second is 0, object 0's mesh";
    EXPECT_EQ(scene->shadowSlots[1]->meshIndex, 3);
    EXPECT_TRUE(scene->csgSlots[0]->opMode) << "always an intersection";
    EXPECT_NE(scene->radSlot, nullptr);
    EXPECT_NE(scene->bloomSlot, nullptr);
    EXPECT_NE(scene->glowSlot, nullptr);
    EXPECT_NE(scene->blurSlot, nullptr);
    RunValues("off", {{"status cBloom(0)", 0}, {"status cGlow(0)", 0}, {"status cBlur(0)", 0}});

    // Slot 0 of each kind switched on; slot 1, where there is one, left off.
    scene->keyFramerSlots[0]->active = 1;
    scene->deformSlots[0]->active = 1;
    scene->particleSlots[0]->active = true;
    scene->lightSlots[0]->SetActive(true);
    scene->flareSlots[0]->active = true;
    scene->waterSlots[0]->active = true;
    scene->fluidSlots[0]->active = true;
    scene->texGfxSlots[0]->active = true;
    scene->shadowSlots[0]->active = true;
    scene->csgSlots[0]->active = true;
    scene->skyboxSlot->active = true;
    scene->bloomSlot->SetActive(true);
    ASSERT_TRUE(scene->bloomSlot->active) << "the context has the texture combiners";
    scene->glowSlot->active = true;
    scene->blurSlot->active = true;
    // The positions through the words, which store z (and the camera's x and y) negated; the angles as
    // stored. The box lies away from the view, so that nothing is under its centre.
    ASSERT_EQ(AddBox(*scene, {100, 100, 100}, {101, 101, 101}, {1, 1, 1, 1}), 0);
    ASSERT_TRUE(Run("object 0 position (10.9, 20, 7);\nscene position (5.5, 6, 7);\n"));
    scene->objSlots[0]->angle = {30, -45.5f, 90};
    scene->cameraRot = {1, 2.5f, -3};
    scene->lastKeyCode = 12;
    glClear(GL_DEPTH_BUFFER_BIT);
    RunValues("st", {
                        {"status cFramer(0)", 1},   {"status cFramer(1)", 0},    {"status cDeform(0)", 1},
                        {"status cDeform(998)", 0}, {"status cParticle(0)", 1},  {"status cParticle(-1)", 0},
                        {"status cLight(0)", 1},    {"status cLight(1)", 0},     {"status cLight(8)", 0},
                        {"status cFlare(0)", 1},    {"status cFlare(999)", 0},   {"status cWater(0)", 1},
                        {"status cFluide(0)", 1},   {"status cShadow(0)", 1},    {"status cShadow(1)", 0},
                        {"status cCSG(0)", 1},      {"status cCSG(1)", 0},       {"status cSkybox(0)", 1},
                        {"status cTextgfx(0)", 1},  {"status cTextgfx(1)", 0},   {"status cObject(0)", 1},
                        {"status cObject(999)", 0}, {"status cObjPX(0)", 10},    {"status cObjPY(0)", 20},
                        {"status cObjPZ(0)", -7},   {"status cObjRX(0)", 30},    {"status cObjRY(0)", -45},
                        {"status cObjRZ(0)", 90},   {"status cObjPX(1)", 0},     {"status cCamPX(0)", -5},
                        {"status cCamPY(0)", -6},   {"status cCamPZ(0)", 7},     {"status cCamRX(0)", 1},
                        {"status cCamRY(0)", 2},    {"status cCamRZ(0)", -3},    {"status keystate(12)", 1},
                        {"status keystate(13)", 0}, {"status selection(0)", -1},
                    });
    RunValues("on",
              {{"status cBloom(0)", 1}, {"status cBloom(7)", 1}, {"status cGlow(-1)", 1}, {"status cBlur(0)", 1}});

    RunValues("dl", {
                        {"delete cObject(999)", 0},
                        {"delete cObject(-1)", 0},
                        {"delete cObject(0)", 1},
                        {"delete cObject(0)", 0},
                        {"delete cShadow(1)", 1},
                        {"delete cShadow(1)", 0},
                        {"delete cCSG(0)", 1},
                        {"delete cLight(8)", 0},
                        {"delete cLight(1)", 1},
                        {"delete cFlare(0)", 1},
                        {"delete cWater(0)", 1},
                        {"delete cFluide(0)", 1},
                        {"delete cTexgfx(1)", 0},
                        {"delete cTexgfx(0)", 1},
                        {"delete cParticle(0)", 1},
                        // The single kinds have no slot to check: the operation runs and gives 1, element or not.
                        {"delete cBlur", 1},
                        {"delete cBlur", 1},
                        {"delete cGlow(3)", 1},
                        {"delete cGlow", 1},
                        {"delete cBloom", 1},
                        {"delete cBloom", 1},
                        {"delete cSkybox", 1},
                        {"delete cSkybox", 1},
                        {"delete cDeform(0)", 1},
                        {"delete cFramer(1000000000)", 0},
                        {"delete cFramer(1)", 1},
                        {"delete cRadio", 1},
                        {"delete cRadio", 1},
                    });
    EXPECT_EQ(scene->objSlots[0], nullptr);
    EXPECT_EQ(scene->shadowSlots[1], nullptr);
    EXPECT_NE(scene->shadowSlots[0], nullptr);
    EXPECT_EQ(scene->csgSlots[0], nullptr);
    EXPECT_EQ(scene->lightSlots[1], nullptr);
    EXPECT_NE(scene->lightSlots[0], nullptr);
    EXPECT_EQ(scene->flareSlots[0], nullptr);
    EXPECT_EQ(scene->waterSlots[0], nullptr);
    EXPECT_EQ(scene->fluidSlots[0], nullptr);
    EXPECT_EQ(scene->particleSlots[0], nullptr);
    EXPECT_EQ(scene->skyboxSlot, nullptr);
    EXPECT_EQ(scene->deformSlots[0], nullptr);
    EXPECT_EQ(scene->keyFramerSlots[1], nullptr);
    EXPECT_NE(scene->keyFramerSlots[0], nullptr);
    EXPECT_EQ(scene->radSlot, nullptr);
    EXPECT_EQ(scene->blurSlot, nullptr);
    EXPECT_EQ(scene->glowSlot, nullptr);
    EXPECT_EQ(scene->bloomSlot, nullptr);

    // A missing bloom, glow or motion trail reads 0.
    RunValues("gone", {{"status cBloom(0)", 0}, {"status cGlow(0)", 0}, {"status cBlur(0)", 0}});
}

// Words that match no list word of their code: one message with the word, and the script waits.
TEST_F(ScriptValues, UnmatchedClassWordsAreRefused)
{
    struct Case {
        const char* expression;
        const char* word;
    } const cases[] = {
        {"new cNothing", "cNothing"},
        {"new cradio", "cradio"},
        // The baker is deleted as cRadio; the shorter word of new does not reach it.
        {"delete cRad", "cRad"},
        {"delete cobject(0)", "cobject"},
        // The texture animator's status word is spelled cTextgfx, unlike its new and delete word.
        {"status cTexgfx(0)", "cTexgfx"},
        {"status nothing(0)", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string out = RunRefused(std::string("ur = 77;\nur = ") + c.expression + ";\nscene fov (33);\n");
        EXPECT_EQ(out, std::string("script error\nunrecognized command: <") + c.word + ">\n");
        EXPECT_EQ(Var("ur"), 77) << "the script still waits for its value";
        EXPECT_NE(scene->fovAngle, 33);
    }
}

// "all" is matched anywhere in the word, so any class word that contains it empties the scene, and the
// script host goes with everything else while its own drain is running.
TEST_F(ScriptValues, DeleteOfAWordContainingAllEmptiesTheScene)
{
    const char* const scripts[] = {
        "o = new cLight;\nx = delete all;\nscene fov (40);\n",
        "o = new cLight;\nx = delete cBall;\nscene fov (40);\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_EQ(AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, {1, 1, 1, 1}), 0);
        ASSERT_EQ(scene->NewSkybox(), 1);
        ASSERT_TRUE(bundle.Write("clear.scr", script));
        scene->NewScript("clear.scr");
        ASSERT_TRUE(TickUntil([&] { return scene->scriptSlot == nullptr; }));
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(scene->objCount, 0);
        EXPECT_EQ(scene->lightCount, 0);
        EXPECT_EQ(scene->lightSlots[0], nullptr);
        EXPECT_EQ(scene->skyboxSlot, nullptr);
        EXPECT_NE(scene->fovAngle, 40) << "nothing after the delete ran";

        // The next script runs on the emptied scene.
        ASSERT_TRUE(Run("n = new cLight;\nscene fov (41);\n"));
        EXPECT_EQ(Var("n"), 0);
        EXPECT_FLOAT_EQ(scene->fovAngle, 41);
        scene->CleanUp();
        scene->SetFOVAngle(60);
    }
}

}  // namespace

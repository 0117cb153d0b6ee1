// Shader programs: ARB and GLSL loading from the data folder, effect shaders, and the built-in
// vertex programs' output drawn on a small view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/TempBundle.h"

namespace {

using ::testing::HasSubstr;

// Side of the square view in pixels. The pixel positions in the drawing tests follow from it: the
// centre is pixel 8, and a shift of half the view moves a quad by 8 pixels.
constexpr int kView = 16;

// Smallest valid text for each kind of program. The first line names the kind, and the loading
// table relies on that by storing fragment text in a .vp file.
const char* const kVertexText = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
const char* const kFragmentText = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
const char* const kGlslVertex = "void main() { gl_Position = ftransform(); }\n";
// A constant colour that depends on no input, so the fragment stage can be linked alone or with a
// vertex shader.
const char* const kGlslFragment = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

class ShaderTest : public GLSceneTest {
protected:
    ShaderTest() : GLSceneTest("shaders", kView, kView) {}

    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before scene is used. Errors left by StartOpenGL are drained last, so that a later
    // glGetError in a test reports only what the test itself caused.
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        ClearErrors();
    }

    // Googletest runs TearDown even after a failed SetUp, so scene may be null here. The built-in
    // programs are deleted before the base class takes the fixture down; tests that never built
    // them pass through here too.
    void TearDown() override
    {
        if (scene) scene->DeleteBaseVP();
        GLSceneTest::TearDown();
    }

    // The assertion returns from this helper only. The calling test goes on after a failed write,
    // with the failure recorded and the file name in the message.
    void Write(const std::string& file, const std::string& text) const
    {
        ASSERT_TRUE(bundle.Write(file, text)) << file;
    }

    // glGetError hands out one recorded error at a time, so it is called until nothing is left.
    static void ClearErrors()
    {
        while (glGetError() != GL_NO_ERROR) {}
    }
};

// Name of the ARB program bound to the target, 0 for none. The start value -1 stays if the query
// fails, and since no binding has that value, a failed query cannot pass for "nothing bound".
GLint ProgramBinding(GLenum target)
{
    GLint bound = -1;
    glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &bound);
    return bound;
}

// Same scheme as ProgramBinding: -1 marks a query that wrote nothing, which differs from 0, the
// value GL_CURRENT_PROGRAM has when no GLSL program is in use.
GLint Integer(GLenum name)
{
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

// ARB programs from files ---------------------------------------------------------------------

TEST_F(ShaderTest, LoadShaderChoosesFileAndTargetTable)
{
    // The files separate two choices. "both" has two files and must give the vertex program, so
    // .vp is preferred; "fponly" must fall back to .fp. "fpinvp" holds fragment text under .vp and
    // must land on the fragment target, so the header decides the target and the extension does
    // not.
    Write("both.vp", kVertexText);
    Write("both.fp", kFragmentText);
    Write("fpinvp.vp", kFragmentText);
    Write("fponly.fp", kFragmentText);
    Write("noheader.vp", "MOV result.position, vertex.position;\nEND\n");
    struct Case {
        const char* name;
        GLenum target;  // 0: no program
    };
    const Case cases[] = {
        {"both", GL_VERTEX_PROGRAM_ARB},
        {"fpinvp", GL_FRAGMENT_PROGRAM_ARB},
        {"fponly", GL_FRAGMENT_PROGRAM_ARB},
        {"noheader", 0},
        {"missing", 0},
        {"../escape", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const int program = scene->LoadShader(c.name);
        // Target 0 marks the rows that must fail. They are done after the -1 check, because there
        // is no program to query or delete.
        if (!c.target) {
            EXPECT_EQ(program, -1) << c.name;
            continue;
        }
        ASSERT_GT(program, 0) << c.name;
        // LoadShader leaves the new program bound to its target. Other tests bind 0 after loading
        // for this reason, to see whether a later call binds it again.
        EXPECT_EQ(ProgramBinding(c.target), program) << c.name;
        EXPECT_TRUE(glIsProgramARB(static_cast<GLuint>(program))) << c.name;
        scene->DeleteShader(program);
    }
    EXPECT_EQ(scene->LoadShader(nullptr), -1);
}

TEST_F(ShaderTest, RejectedProgramTextGivesNoProgramAndDisablesBothTargets)
{
    Write("broken.vp", "!!ARBvp1.0\nFROB result.position, vertex.position;\nEND\n");
    // Both targets are switched on first, so finding them off afterwards proves that the failed
    // load switched them off. FROB is no ARB instruction, which makes the driver reject the text.
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(scene->LoadShader("broken"), -1);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(ProgramBinding(GL_VERTEX_PROGRAM_ARB), 0) << "the rejected name is not left bound";
    // The rejected text raises a GL error inside LoadShader. It must be consumed there, or the
    // next caller that checks for errors would see it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, StaleErrorDoesNotFailAGoodProgram)
{
    Write("good.vp", kVertexText);
    glEnable(0x7FFF);  // leaves GL_INVALID_ENUM pending
    const int program = scene->LoadShader("good");
    // A loader that judged success by the first glGetError after submitting the text would take
    // the pending error for a rejection and return -1 here.
    EXPECT_GT(program, 0);
    scene->DeleteShader(program);
}

TEST_F(ShaderTest, HeaderSearchCoversOnlyTheFileBytes)
{
    // "!!ARBvp" split by the end of the file must not be found in memory beyond it.
    Write("split.vp", "!!ARB");
    EXPECT_EQ(scene->LoadShader("split"), -1);
}

TEST_F(ShaderTest, ProgramsOffLoadsNothingAndSwitchesNothing)
{
    Write("good.vp", kVertexText);
    Write("glsl.frag", kGlslFragment);
    // With the flag off, both loaders must give -1 although their files exist and are valid.
    scene->programsEnabled = false;
    EXPECT_EQ(scene->LoadShader("good"), -1);
    EXPECT_EQ(scene->GLSLLoadShader("glsl"), -1);
    scene->programsEnabled = true;
    // ShaderOn needs a real program to show that the flag stops it, since an invalid number would
    // be ignored anyway. So the flag goes on for the load, the binding is cleared, and the flag
    // goes off again.
    const int program = scene->LoadShader("good");
    ASSERT_GT(program, 0);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    scene->programsEnabled = false;
    scene->ShaderOn(true, program, 1, 2, 3, 4);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(ProgramBinding(GL_VERTEX_PROGRAM_ARB), 0);
    // ShaderOff is tested from the opposite state: the target is enabled by hand and must stay
    // enabled, because with the flag off neither call may touch GL state.
    glEnable(GL_VERTEX_PROGRAM_ARB);
    scene->ShaderOff(true);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    scene->programsEnabled = true;
    scene->DeleteShader(program);
}

TEST_F(ShaderTest, ShaderOnEnablesBindsAndSetsTheParameter)
{
    Write("good.vp", kVertexText);
    Write("good.fp", kFragmentText);
    // The fragment case needs a name without a .vp file. Loading "good" would find good.vp first
    // and return a vertex program, even though good.fp exists.
    Write("frag.fp", kFragmentText);
    struct Case {
        bool vertex;
        const char* name;
        GLenum target;
    };
    for (const Case& c : {Case{true, "good", GL_VERTEX_PROGRAM_ARB}, Case{false, "frag", GL_FRAGMENT_PROGRAM_ARB}}) {
        const int program = scene->LoadShader(c.name);
        ASSERT_GT(program, 0);
        // Loading left the program bound, so the binding is cleared to make the check below depend
        // on ShaderOn.
        glBindProgramARB(c.target, 0);
        scene->ShaderOn(c.vertex, program, 0.5f, -1, 2, 8);
        EXPECT_TRUE(glIsEnabled(c.target));
        EXPECT_EQ(ProgramBinding(c.target), program);
        // The four numbers given to ShaderOn go to local parameter 0 of the program. The values
        // differ from one another and include a negative and a fraction, so swapped, clamped or
        // truncated components would show.
        GLfloat p[4] = {};
        glGetProgramLocalParameterfvARB(c.target, 0, p);
        EXPECT_FLOAT_EQ(p[0], 0.5f);
        EXPECT_FLOAT_EQ(p[1], -1);
        EXPECT_FLOAT_EQ(p[2], 2);
        EXPECT_FLOAT_EQ(p[3], 8);
        scene->ShaderOff(c.vertex);
        EXPECT_FALSE(glIsEnabled(c.target));
        scene->DeleteShader(program);
    }
}

TEST_F(ShaderTest, SetShaderParamBindsWithoutEnabling)
{
    Write("good.vp", kVertexText);
    const int program = scene->LoadShader("good");
    ASSERT_GT(program, 0);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    // The four values still arrive in local parameter 0, whatever the third argument is. The
    // program has to be bound for that, but the target must stay disabled, unlike with ShaderOn.
    scene->SetShaderParam(true, program, 12345u, 1, 2, 3, 4);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(ProgramBinding(GL_VERTEX_PROGRAM_ARB), program);
    GLfloat p[4] = {};
    glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, p);
    EXPECT_FLOAT_EQ(p[3], 4);
    scene->DeleteShader(program);
}

TEST_F(ShaderTest, NoProgramLeavesBothTargetsAsTheyWere)
{
    // Both starting states are needed: a call that wrongly enables a target shows only when it was
    // off, and one that wrongly disables it only when it was on.
    for (bool enabled : {false, true}) {
        if (enabled) {
            glEnable(GL_VERTEX_PROGRAM_ARB);
            glEnable(GL_FRAGMENT_PROGRAM_ARB);
        }
        // Every number that is not positive counts as no program: -1 is what a failed load
        // returns, 0 is GL's own "none", and -7 shows that the test is not for -1 alone.
        for (int program : {-1, 0, -7}) {
            scene->ShaderOn(true, program, 0, 0, 0, 0);
            scene->ShaderOn(false, program, 0, 0, 0, 0);
            scene->SetShaderParam(true, program, 0, 0, 0, 0, 0);
            EXPECT_EQ(glIsEnabled(GL_VERTEX_PROGRAM_ARB) == GL_TRUE, enabled) << program;
            EXPECT_EQ(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB) == GL_TRUE, enabled) << program;
        }
    }
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, DeleteShaderDeletesOnlyRealPrograms)
{
    Write("good.vp", kVertexText);
    const int program = scene->LoadShader("good");
    ASSERT_GT(program, 0);
    // These calls must leave the real program alive and raise no error. The result of a failed
    // LoadShader can therefore be passed to DeleteShader unchecked.
    scene->DeleteShader(-1);
    scene->DeleteShader(0);
    EXPECT_TRUE(glIsProgramARB(static_cast<GLuint>(program)));
    scene->DeleteShader(program);
    EXPECT_FALSE(glIsProgramARB(static_cast<GLuint>(program)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GLSL programs --------------------------------------------------------------------------------

GLint AttachedShaders(int program)
{
    // The count tells which of the .vert and .frag files were found: 2 for a pair, 1 for a single
    // file, 0 for an empty program, and -1 if the query itself failed.
    GLint count = -1;
    glGetProgramiv(static_cast<GLuint>(program), GL_ATTACHED_SHADERS, &count);
    return count;
}

TEST_F(ShaderTest, GlslProgramFromWhatExists)
{
    Write("fragonly.frag", kGlslFragment);
    Write("pair.vert", kGlslVertex);
    Write("pair.frag", kGlslFragment);
    Write("vertonly.vert", kGlslVertex);
    const struct {
        const char* name;
        int shaders;
    } cases[] = {{"fragonly", 1}, {"pair", 2}, {"vertonly", 1}};
    for (const auto& c : cases) {
        // The previous round may have left a program current, so it is cleared. The check below
        // then shows that loading alone makes the new program current.
        glUseProgram(0);
        const int program = scene->GLSLLoadShader(c.name);
        ASSERT_GT(program, 0) << c.name;
        EXPECT_EQ(AttachedShaders(program), c.shaders) << c.name;
        EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), program) << c.name << " stays current";
        scene->GLSLShaderDelete(program);
    }
}

TEST_F(ShaderTest, GlslProgramThatCannotLinkIsReportedAndNotKept)
{
    Write("broken.frag", "void main() { gl_FragColor = nonsense; }\n");
    glUseProgram(0);
    // The message goes to standard output, so that is captured around the load only. The
    // undeclared name stops the fragment shader from compiling, which in turn makes the link fail.
    testing::internal::CaptureStdout();
    const int program = scene->GLSLLoadShader("broken");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program, -1);
    EXPECT_THAT(log, HasSubstr("GLSL program 'broken' failed to link\n"));
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
}

TEST_F(ShaderTest, GlslProgramWithoutFilesIsAnEmptyProgram)
{
    // Unlike LoadShader, a name without files is no failure here: the result is a valid program
    // with nothing attached, which the caller must delete like any other.
    const int program = scene->GLSLLoadShader("nothing");
    ASSERT_GT(program, 0);
    EXPECT_EQ(AttachedShaders(program), 0);
    scene->GLSLShaderDelete(program);
}

TEST_F(ShaderTest, GlslShaderOnAndDelete)
{
    Write("pair.vert", kGlslVertex);
    Write("pair.frag", kGlslFragment);
    const int program = scene->GLSLLoadShader("pair");
    ASSERT_GT(program, 0);
    scene->programsEnabled = false;  // no flag is consulted
    scene->GLSLShaderOn(program, false);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    scene->GLSLShaderOn(program, true);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), program);
    scene->GLSLShaderOn(-1, true);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0) << "no program means fixed function";
    scene->GLSLShaderOn(program, true);
    // Program numbers that mean "none" must not disturb the program in use, so the current program
    // is checked again after both calls.
    scene->GLSLShaderDelete(0);
    scene->GLSLShaderDelete(-1);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), program);
    // GL only marks a program for deletion while it is current, and glIsProgram stays true until
    // it is released. Both checks below hold only if GLSLShaderDelete also takes the program out
    // of use.
    scene->GLSLShaderDelete(program);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_FALSE(glIsProgram(static_cast<GLuint>(program)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Effect shaders -------------------------------------------------------------------------------

GLint ShaderValue(GLuint shader, GLenum name)
{
    GLint v = -1;
    glGetShaderiv(shader, name, &v);
    return v;
}

TEST_F(ShaderTest, BuiltInScatterSourcesNeedNoFile)
{
    // The folder does not exist, so a shader can come only from source text built into the
    // program. The rows show that the file name selects it, with or without a folder in front.
    const struct {
        const char* path;
        GLenum type;
    } cases[] = {
        {"/nonexistent/folder/lightscatter.vert", GL_VERTEX_SHADER},
        {"/nonexistent/folder/lightscatter.frag", GL_FRAGMENT_SHADER},
        {"lightscatter.frag", GL_FRAGMENT_SHADER},
    };
    for (const auto& c : cases) {
        const GLuint shader = scene->LoadShaderHandle(c.path, c.type);
        ASSERT_NE(shader, 0u) << c.path;
        EXPECT_EQ(ShaderValue(shader, GL_COMPILE_STATUS), GL_TRUE) << c.path;
        EXPECT_EQ(ShaderValue(shader, GL_SHADER_TYPE), static_cast<GLint>(c.type)) << c.path;
        glDeleteShader(shader);
    }
}

TEST_F(ShaderTest, EffectShaderFromFile)
{
    Write("plain.frag", kGlslFragment);
    // LoadShaderHandle takes the path as given, whereas LoadShader and GLSLLoadShader take a bare
    // name and look for it in the data folder. The caller owns the returned shader object.
    const GLuint shader = scene->LoadShaderHandle(bundle.Data("plain.frag").c_str(), GL_FRAGMENT_SHADER);
    EXPECT_EQ(ShaderValue(shader, GL_COMPILE_STATUS), GL_TRUE);
    glDeleteShader(shader);
}

TEST_F(ShaderTest, EffectShaderCompileErrorIsLoggedAndReturned)
{
    Write("bad.vert", "void main() { gl_Position = undefinedThing; }\n");
    const std::string path = bundle.Data("bad.vert");
    testing::internal::CaptureStdout();
    const GLuint shader = scene->LoadShaderHandle(path.c_str(), GL_VERTEX_SHADER);
    const std::string log = testing::internal::GetCapturedStdout();
    // A compile error still gives a usable handle. Callers have to ask for GL_COMPILE_STATUS to
    // notice it; a test for 0 is not enough.
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(ShaderValue(shader, GL_COMPILE_STATUS), GL_FALSE);
    EXPECT_THAT(log, HasSubstr("Shader '" + path + "' failed compilation\n"));
    EXPECT_THAT(log, HasSubstr("undefinedThing")) << "the info log follows";
    glDeleteShader(shader);
}

using ShaderDeathTest = ShaderTest;

// The suite is an alias of the same fixture. Googletest runs suites whose names end in DeathTest
// before the others.
TEST_F(ShaderDeathTest, MissingEffectShaderEndsTheProcessWithFailure)
{
    // The threadsafe style starts the test binary anew for the child process instead of only
    // forking, which matters because a GL driver may have threads running. The child repeats the
    // test from its start, including SetUp.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = "/nonexistent/vorasta/shadow.vert";
    // EXPECT_EXIT matches its pattern against standard error, but the message is written to
    // standard output. The child therefore points standard output at standard error before the
    // call.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            scene->LoadShaderHandle(path.c_str(), GL_VERTEX_SHADER);
        },
        testing::ExitedWithCode(1), HasSubstr("Sorry, can't open file: '" + path + "'\n"));
}

TEST_F(ShaderDeathTest, ShaderObjectThatCannotBeCreatedEndsTheProcessWithFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The built-in file name keeps the missing-file exit from happening first. glCreateShader
    // returns 0 for the unknown type, and that is the failure under test.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            scene->LoadShaderHandle("lightscatter.frag", 0x1234);  // no such shader type
        },
        testing::ExitedWithCode(1), HasSubstr("Failed creating vertex shader object from file: lightscatter.frag.\n"));
}

// Drawing helpers: a quad that fills the view, with the inputs the object passes give the programs.
struct Frame {
    // The axes of tangent space at the vertex, in object space. DrawQuad sends them as texture
    // coordinate set 1, secondary colour and normal, which is where the built-in programs read
    // them.
    std::array<float, 3> tangent, binormal, normal;
};

// The matrix mode is left at modelview with an identity matrix, so a caller's glRotatef or
// glTranslatef afterwards moves the quad. The view spans 0.1 units over 16 pixels, and depth -5
// lies between the near and far planes. The fixed-function stages that could change a colour are
// off.
void SetUpFlatView()
{
    glViewport(0, 0, kView, kView);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.05, 0.05, -0.05, 0.05, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_TEXTURE_2D, GL_LIGHTING, GL_FOG}) glDisable(cap);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// GL transforms the position by the modelview matrix current at this call. Called straight after
// SetUpFlatView, the coordinates are therefore eye space. The fourth component 1 makes it a point
// light.
void PlaceLight0(float x, float y, float z)
{
    const GLfloat position[4] = {x, y, z, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

// glVertex3f takes the attributes current at that moment, so all of them are set before it. The
// colour is fixed and reads back as 51, 102, 153, which the output table and the position test
// count on.
void DrawQuad(const Frame& f, std::array<float, 4> uv)
{
    const float corners[4][2] = {{-0.05f, -0.05f}, {0.05f, -0.05f}, {0.05f, 0.05f}, {-0.05f, 0.05f}};
    glColor4f(0.2f, 0.4f, 0.6f, 1);
    glBegin(GL_QUADS);
    for (const auto& c : corners) {
        glMultiTexCoord4f(GL_TEXTURE0, uv[0], uv[1], uv[2], uv[3]);
        glMultiTexCoord3f(GL_TEXTURE1, f.tangent[0], f.tangent[1], f.tangent[2]);
        glSecondaryColor3f(f.binormal[0], f.binormal[1], f.binormal[2]);
        glNormal3f(f.normal[0], f.normal[1], f.normal[2]);
        glVertex3f(c[0], c[1], -5);
    }
    glEnd();
}

std::array<int, 4> CentrePixel(GLTestContext& gl)
{
    // The back buffer is read because the tests draw without swapping. The bytes are widened to
    // int so that they compare and print as numbers.
    const auto px = gl.ReadPixels(kView / 2, kView / 2, 1, 1, GL_BACK);
    return {px[0], px[1], px[2], px[3]};
}

// The tolerance of 3 levels covers rounding and the slight change of direction across the quad.
// Alpha is not compared.
void ExpectColour(const std::array<int, 4>& got, const std::array<int, 3>& want, const std::string& what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 3) << what << " channel " << i;
}

const Frame kIdentityFrame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The identity frame turned by 90 degrees about z: x becomes y, and y becomes -x. The "turned
// modelview" row reaches the same axes by rotation, so both rows expect the same colours.
const Frame kTurnedFrame{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};

TEST_F(ShaderTest, InitBaseVPBuildsThreeProgramsAndKeepsTheFlags)
{
    scene->InitBaseVP();
    EXPECT_GT(scene->normalMapProgram, 0);
    EXPECT_GT(scene->specularProgram, 0);
    EXPECT_GT(scene->bumpProgram, 0);
    EXPECT_TRUE(scene->dot3Enabled);
    EXPECT_TRUE(scene->bumpEnabled);
    for (int p : {scene->normalMapProgram, scene->specularProgram, scene->bumpProgram})
        EXPECT_TRUE(glIsProgramARB(static_cast<GLuint>(p)));
}

TEST_F(ShaderTest, InitBaseVPAgainReplacesTheOldPrograms)
{
    scene->InitBaseVP();
    // The names have to be saved before the second InitBaseVP, which overwrites the fields.
    const int old[3] = {scene->normalMapProgram, scene->specularProgram, scene->bumpProgram};
    scene->InitBaseVP();
    const int now[3] = {scene->normalMapProgram, scene->specularProgram, scene->bumpProgram};
    // GL may hand out a deleted name again, so an old name that exists is no proof of a leak.
    // Names found in both sets are added and old names still alive are subtracted. With all three
    // reused that is 3 - 3 = 0, with none reused and all deleted 0 - 0, and with all three leaked
    // 0 - 3 = -3.
    int live = 0;
    for (int o : old)
        for (int n : now) live += (o == n);
    for (int o : old) live -= glIsProgramARB(static_cast<GLuint>(o)) ? 1 : 0;
    EXPECT_EQ(live, 0) << "an old program is alive only when its name was reused";
}

TEST_F(ShaderTest, DeleteBaseVPResetsTheFields)
{
    scene->InitBaseVP();
    const int normal = scene->normalMapProgram;
    scene->DeleteBaseVP();
    EXPECT_EQ(scene->normalMapProgram, -1);
    EXPECT_EQ(scene->specularProgram, -1);
    EXPECT_EQ(scene->bumpProgram, -1);
    EXPECT_FALSE(glIsProgramARB(static_cast<GLuint>(normal)));
    // A second call finds the fields at -1 and must do nothing. TearDown depends on this, as it
    // calls DeleteBaseVP again after this test.
    scene->DeleteBaseVP();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, ProgramsOffBuildsNothingAndClearsOnlyDot3)
{
    scene->programsEnabled = false;
    scene->InitBaseVP();
    EXPECT_EQ(scene->normalMapProgram, -1);
    EXPECT_EQ(scene->specularProgram, -1);
    EXPECT_EQ(scene->bumpProgram, -1);
    // Without programs the dot3 path is switched off, while bump mapping stays available.
    EXPECT_FALSE(scene->dot3Enabled);
    EXPECT_TRUE(scene->bumpEnabled);
}

TEST_F(ShaderTest, StandaloneBuildersLoadEvenWithProgramsOff)
{
    scene->programsEnabled = false;
    // The three builders share one signature, so a pointer to member runs them through the same
    // checks. Unlike InitBaseVP they ignore programsEnabled; the flag is on only while the result
    // is deleted, then off again for the next builder.
    for (int (cScene::*build)() : {&cScene::LoadNormalShader, &cScene::LoadSpecularShader, &cScene::LoadBumpShader}) {
        const int program = (scene.get()->*build)();
        EXPECT_GT(program, 0);
        scene->programsEnabled = true;
        scene->DeleteShader(program);
        scene->programsEnabled = false;
    }
}

TEST_F(ShaderTest, TangentSpaceColourTable)
{
    scene->InitBaseVP();
    struct Case {
        const char* what;
        std::array<float, 3> light;  // eye space
        Frame frame;
        float turnZ;  // modelview rotation about z, degrees
        std::array<int, 3> normalMap, specular;
    };
    // Directions are coded as 0.5 + 0.5 x component. At the quad's centre (0, 0, -5), a light at
    // (10, 0, -5) lies along (1, 0, 0), which gives 255, 128, 128. The specular program codes the
    // direction halfway between light and viewer, (0.707, 0, 0.707), giving 218, 128, 218. In the
    // turned frame the light lies along the negative binormal: 0 in green, or 37 for the halfway
    // direction.
    const Case cases[] = {
        {"light above", {0, 0, 5}, kIdentityFrame, 0, {128, 128, 255}, {128, 128, 255}},
        {"light along x", {10, 0, -5}, kIdentityFrame, 0, {255, 128, 128}, {218, 128, 218}},
        {"turned frame", {10, 0, -5}, kTurnedFrame, 0, {128, 0, 128}, {128, 37, 218}},
        {"turned modelview", {10, 0, -5}, kIdentityFrame, 90, {128, 0, 128}, {128, 37, 218}},
    };
    for (const Case& c : cases) {
        for (bool specular : {false, true}) {
            SetUpFlatView();
            PlaceLight0(c.light[0], c.light[1], c.light[2]);
            // The rotation must follow PlaceLight0. Placed after it, the light would turn together
            // with the quad and the colours would match the unturned row.
            glRotatef(c.turnZ, 0, 0, 1);
            scene->ShaderOn(true, specular ? scene->specularProgram : scene->normalMapProgram, 0, 0, 0, 0);
            DrawQuad(c.frame, {0, 0, 0, 1});
            scene->ShaderOff(true);
            ExpectColour(CentrePixel(*gl), specular ? c.specular : c.normalMap,
                         std::string(c.what) + (specular ? " specular" : " normal map"));
        }
    }
}

// An ARB fragment program that shows one interpolated input as the colour.
int ShowInput(cScene& scene, const TempBundle& bundle, const char* input)
{
    // Each call overwrites the same file, and the name has no .vp file that would be found first.
    // A failed write is only recorded, since a fatal assertion cannot be used in a function that
    // returns a value. The caller deletes the program.
    EXPECT_TRUE(bundle.Write("show.fp", "!!ARBfp1.0\nMOV result.color, " + std::string(input) + ";\nEND\n"));
    return scene.LoadShader("show");
}

TEST_F(ShaderTest, BuiltInProgramOutputsTable)
{
    scene->InitBaseVP();
    struct Case {
        const char* what;
        int cScene::*program;
        const char* input;
        // Local parameter 0 for the vertex program. For the bump program the first three numbers
        // are the light position and the fourth is the length of the shift; the other programs get
        // zeros.
        std::array<float, 4> local;
        std::array<int, 3> want;
    };
    // The coordinates drawn are 0.2, 0.3, 0.1, or 51, 77, 26 as colours. The bump program adds
    // 0.25 times the unit direction to the light in set 1: a light above gives 0.1 + 0.25 = 0.35,
    // or 89 in blue, and a light along x gives 0.2 + 0.25 = 0.45, or 115 in red.
    const Case cases[] = {
        {"bump set 1 shifted towards a light above",
         &cScene::bumpProgram,
         "fragment.texcoord[1]",
         {0, 0, 5, 0.25f},
         {51, 77, 89}},
        {"bump set 1 shifted along x", &cScene::bumpProgram, "fragment.texcoord[1]", {10, 0, -5, 0.25f}, {115, 77, 26}},
        {"bump set 1 fourth component",
         &cScene::bumpProgram,
         "fragment.texcoord[1].w",
         {0, 0, 5, 0.25f},
         {255, 255, 255}},
        {"bump set 0 passes", &cScene::bumpProgram, "fragment.texcoord[0]", {10, 0, -5, 0.25f}, {51, 77, 26}},
        {"bump colour passes", &cScene::bumpProgram, "fragment.color", {10, 0, -5, 0.25f}, {51, 102, 153}},
        {"normal map set 1 is set 0", &cScene::normalMapProgram, "fragment.texcoord[1]", {}, {51, 77, 26}},
        {"specular set 1 is set 0", &cScene::specularProgram, "fragment.texcoord[1]", {}, {51, 77, 26}},
        {"specular set 0 passes", &cScene::specularProgram, "fragment.texcoord[0]", {}, {51, 77, 26}},
    };
    for (const Case& c : cases) {
        const int show = ShowInput(*scene, bundle, c.input);
        ASSERT_GT(show, 0) << c.input;
        SetUpFlatView();
        // The GL light stays above in every row, while some rows put the light along x in the
        // local parameter. A bump program that read the GL light would shift blue there instead of
        // red.
        PlaceLight0(0, 0, 5);
        // The vertex and fragment targets are enabled together: the built-in program writes the
        // outputs, and the small fragment program shows one of them as the pixel's colour.
        scene->ShaderOn(false, show, 0, 0, 0, 0);
        scene->ShaderOn(true, scene.get()->*c.program, c.local[0], c.local[1], c.local[2], c.local[3]);
        DrawQuad(kIdentityFrame, {0.2f, 0.3f, 0.1f, 1});
        scene->ShaderOff(true);
        scene->ShaderOff(false);
        ExpectColour(CentrePixel(*gl), c.want, c.what);
        scene->DeleteShader(show);
    }
}

TEST_F(ShaderTest, BumpProgramKeepsTheFixedFunctionPosition)
{
    scene->InitBaseVP();
    SetUpFlatView();
    // The view is 0.1 wide, so 0.05 moves the quad by half of it. A program that ignored the
    // modelview matrix would still fill the left half.
    glTranslatef(0.05f, 0, 0);  // the right half of the view only
    scene->ShaderOn(true, scene->bumpProgram, 0, 0, 5, 0);
    DrawQuad(kIdentityFrame, {0, 0, 0, 1});
    scene->ShaderOff(true);
    const auto px = gl->ReadPixels(0, kView / 2, kView, 1, GL_BACK);
    // The row has four bytes per pixel, so these are the red values of pixels 2 and 14, both well
    // away from the edge at pixel 8.
    EXPECT_EQ(px[4 * 2], 0) << "left half stays clear";
    EXPECT_NEAR(px[4 * (kView - 2)], 51, 3) << "right half drawn in the current colour";
}

// The scattering program with density 0 samples each pixel's own texel: the picture times the sum of weights.
TEST_F(ShaderTest, BuiltInScatterProgramSumsDecayingSamples)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, scene->LoadShaderHandle("lightscatter.vert", GL_VERTEX_SHADER));
    glAttachShader(program, scene->LoadShaderHandle("lightscatter.frag", GL_FRAGMENT_SHADER));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    const uint8_t texel[4] = {255, 128, 0, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps. With a single level the texture would be
    // incomplete and would not give its colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    struct Case {
        float decay, weight, exposure;
        std::array<int, 3> want;
    };
    // Each row is set up so that exposure x weight x the sum of decay powers is 0.5, which halves
    // the texel 255, 128, 0. The first is 0.005 x 100, the second 0.5 x 1 and the third 0.125 x 4.
    const Case cases[] = {
        {1.0f, 1.0f, 0.005f, {128, 64, 0}},  // 100 equal samples
        {0.0f, 1.0f, 0.5f, {128, 64, 0}},    // only the first sample counts
        {0.5f, 2.0f, 0.125f, {128, 64, 0}},  // 2 x (1 + 1/2 + 1/4 ...) = 4
    };
    for (const Case& c : cases) {
        SetUpFlatView();
        // glUniform calls act on the current program, so it has to be in use before they are made.
        // It is released before the pixel is read.
        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "exposure"), c.exposure);
        glUniform1f(glGetUniformLocation(program, "decay"), c.decay);
        glUniform1f(glGetUniformLocation(program, "density"), 0);
        glUniform1f(glGetUniformLocation(program, "weight"), c.weight);
        glUniform2f(glGetUniformLocation(program, "lightPositionOnScreen"), 0.5f, 0.5f);
        glUniform1i(glGetUniformLocation(program, "myTexture"), 0);
        DrawQuad(kIdentityFrame, {0.5f, 0.5f, 0, 1});
        glUseProgram(0);
        ExpectColour(CentrePixel(*gl), c.want, "scatter decay " + std::to_string(c.decay));
    }
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}

// Run by CTest in a process whose context hides GL_ARB_vertex_program (MESA_EXTENSION_OVERRIDE).
TEST(ShaderFallback, DISABLED_NoVertexProgramContext)
{
    // The test builds its own context and scene because it runs without the fixture. Its DISABLED_
    // prefix keeps it out of normal runs, where the extension may be present.
    GLTestContext gl(kView, kView);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // Checked before any scene call, since with the extension present the expectations below would
    // not describe the fallback.
    ASSERT_FALSE(epoxy_has_gl_extension("GL_ARB_vertex_program")) << "override not applied";
    cScene scene(nullptr, gl.context(), "/tmp/Fallback.app");
    scene.viewWidth = kView;
    scene.viewHeight = kView;

    // Before the probe programsEnabled is still set: the program builders must look for themselves.
    scene.InitBaseVP();
    EXPECT_EQ(scene.normalMapProgram, -1);
    EXPECT_EQ(scene.specularProgram, -1);
    EXPECT_EQ(scene.bumpProgram, -1);
    // The standalone builders ignore programsEnabled, but they do depend on the extension and give
    // -1 without it.
    EXPECT_EQ(scene.LoadNormalShader(), -1);
    EXPECT_EQ(scene.LoadBumpShader(), -1);

    // The flag is set by hand so that finding it false below is a result of the calls that follow.
    // StartOpenGL looks for the extension and clears programsEnabled, after which InitBaseVP
    // builds nothing.
    scene.dot3Enabled = true;
    scene.StartOpenGL();
    scene.InitBaseVP();
    EXPECT_FALSE(scene.programsEnabled);
    EXPECT_EQ(scene.normalMapProgram, -1);
    EXPECT_EQ(scene.specularProgram, -1);
    EXPECT_EQ(scene.bumpProgram, -1);
    EXPECT_FALSE(scene.dot3Enabled);
    EXPECT_TRUE(scene.bumpEnabled) << "the bump pass shifts the coordinates itself";
    // No program was ever built, so this covers deletion with all three fields at -1 in a context
    // that lacks the ARB functions.
    scene.DeleteBaseVP();
}

}  // namespace

// The scene's GPU programs: ARB programs and GLSL programs from files, effect shaders, and the
// three built-in ARB vertex programs of the normal-map, specular-map and emboss bump passes.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "engine/util.h"

namespace {

// Effect shader texts live in a zero-filled buffer of this size, so a file's text is always terminated.
constexpr size_t kShaderBufferSize = 400000;
constexpr size_t kMaxShaderText = kShaderBufferSize - 1;
// GL keeps one flag per error kind; more reads than that means glGetError is not answering.
constexpr int kMaxPendingErrors = 64;

const char* const lightScatter_vert =
    "void main()\n"
    "{\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Marches from each pixel towards the light, summing decaying samples of the occlusion picture.
const char* const lightScatter_frag =
    "uniform float exposure;\n"
    "uniform float decay;\n"
    "uniform float density;\n"
    "uniform float weight;\n"
    "uniform vec2 lightPositionOnScreen;\n"
    "uniform sampler2D myTexture;\n"
    "const int NUM_SAMPLES = 100;\n"
    "void main()\n"
    "{\n"
    "    vec2 coord = gl_TexCoord[0].st;\n"
    "    vec2 delta = (coord - lightPositionOnScreen) * (density / float(NUM_SAMPLES));\n"
    "    float illuminationDecay = 1.0;\n"
    "    vec4 color = vec4(0.0);\n"
    "    for (int i = 0; i < NUM_SAMPLES; i++) {\n"
    "        coord -= delta;\n"
    "        color += texture2D(myTexture, coord) * illuminationDecay * weight;\n"
    "        illuminationDecay *= decay;\n"
    "    }\n"
    "    gl_FragColor = color * exposure;\n"
    "}\n";

// Eye-space tangent frame (S, T, N), vertex E and light vector L, shared by the DOT3 programs.
const char* const kTangentFrame =
    "!!ARBvp1.0\n"
    "ATTRIB position = vertex.position;\n"
    "ATTRIB tangent = vertex.texcoord[1];\n"
    "ATTRIB binormal = vertex.color.secondary;\n"
    "ATTRIB normal = vertex.normal;\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM mv[4] = { state.matrix.modelview };\n"
    "PARAM mvInvTrans[4] = { state.matrix.modelview.invtrans };\n"
    "PARAM lightPos = state.light[0].position;\n"
    "TEMP eye, s, t, n, l, v, h, packed;\n"
    "DP4 result.position.x, mvp[0], position;\n"
    "DP4 result.position.y, mvp[1], position;\n"
    "DP4 result.position.z, mvp[2], position;\n"
    "DP4 result.position.w, mvp[3], position;\n"
    "DP4 eye.x, mv[0], position;\n"
    "DP4 eye.y, mv[1], position;\n"
    "DP4 eye.z, mv[2], position;\n"
    "DP3 s.x, mvInvTrans[0], tangent;\n"
    "DP3 s.y, mvInvTrans[1], tangent;\n"
    "DP3 s.z, mvInvTrans[2], tangent;\n"
    "DP3 t.x, mvInvTrans[0], binormal;\n"
    "DP3 t.y, mvInvTrans[1], binormal;\n"
    "DP3 t.z, mvInvTrans[2], binormal;\n"
    "DP3 n.x, mvInvTrans[0], normal;\n"
    "DP3 n.y, mvInvTrans[1], normal;\n"
    "DP3 n.z, mvInvTrans[2], normal;\n"
    "SUB l.xyz, lightPos, eye;\n"
    "DP3 l.w, l, l;\n"
    "RSQ l.w, l.w;\n"
    "MUL l.xyz, l, l.w;\n";

// The half vector H between L and the direction to the eye at the origin.
const char* const kHalfVector =
    "DP3 v.w, eye, eye;\n"
    "RSQ v.w, v.w;\n"
    "MUL v.xyz, -eye, v.w;\n"
    "ADD h.xyz, l, v;\n"
    "DP3 h.w, h, h;\n"
    "RSQ h.w, h.w;\n"
    "MUL h.xyz, h, h.w;\n";

// Emboss: set 1 is set 0 shifted by local[0].w along the object-space direction to local[0].xyz.
const char* const kBumpProgram =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "PARAM light = program.local[0];\n"
    "TEMP d;\n"
    "SUB d.xyz, light, vertex.position;\n"
    "DP3 d.w, d, d;\n"
    "RSQ d.w, d.w;\n"
    "MUL d.xyz, d, d.w;\n"
    "MAD result.texcoord[1].xyz, d, light.w, vertex.texcoord[0];\n"
    "MOV result.texcoord[1].w, 1.0;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

// A DOT3 program's end: the direction in tangent space packed into 0..1 as the primary colour
// (alpha from the current colour), both texture sets taking the vertex's coordinate.
std::string PackAndPass(const char* direction)
{
    const std::string d = direction;
    return "DP3 packed.x, " + d +
           ", s;\n"
           "DP3 packed.y, " +
           d +
           ", t;\n"
           "DP3 packed.z, " +
           d +
           ", n;\n"
           "MAD result.color.xyz, packed, 0.5, 0.5;\n"
           "MOV result.color.w, vertex.color.w;\n"
           "MOV result.texcoord[0], vertex.texcoord[0];\n"
           "MOV result.texcoord[1], vertex.texcoord[0];\n"
           "END\n";
}

GLenum Target(bool vertex)
{
    return vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
}

// Program names are never 0 or negative; -1 is "no program" everywhere.
bool IsProgram(int program)
{
    return program > 0;
}

bool TargetAvailable(const cScene& scene, GLenum target)
{
    if (!scene.glContext) return false;
    return epoxy_has_gl_extension(target == GL_VERTEX_PROGRAM_ARB ? "GL_ARB_vertex_program"
                                                                  : "GL_ARB_fragment_program");
}

void ClearGLErrors()
{
    for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {}
}

// folder + name + "." + extension, resolved as a resource; false when it does not exist or fit.
bool ResolveFile(const cScene& scene, const char* name, const char* extension, char (&path)[SCENE_PATH_SIZE])
{
    char file[SCENE_PATH_SIZE];
    if (!name || !util_FormatPath(file, sizeof file, "%s.%s", name, extension)) return false;
    return util_ResolveResource(path, sizeof path, scene.dataFolder, file);
}

// The whole file, false when it cannot be opened or holds more than limit bytes. The text is
// terminated beyond its length: drivers' program parsers read up to a NUL whatever length is given.
bool ReadText(const char* path, size_t limit, std::string& text)
{
    const int64_t length = util_fileDim(path);
    if (length < 0 || static_cast<uint64_t>(length) > limit) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    text.resize(static_cast<size_t>(length));
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return true;
}

// The search covers exactly the bytes read: the text carries no terminator.
bool Contains(const std::string& text, const char* word)
{
    return std::search(text.begin(), text.end(), word, word + std::strlen(word)) != text.end();
}

// The program kind named by the text's header, 0 for a text that is neither.
GLenum TargetOfText(const std::string& text)
{
    if (Contains(text, "!!ARBvp")) return GL_VERTEX_PROGRAM_ARB;
    if (Contains(text, "!!ARBfp")) return GL_FRAGMENT_PROGRAM_ARB;
    return 0;
}

// A new program bound to target; -1 (and no program kept) when GL rejects the text.
int LoadProgram(GLenum target, const char* text, size_t length)
{
    ClearGLErrors();
    GLuint program = 0;
    glGenProgramsARB(1, &program);
    glBindProgramARB(target, program);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(length), text);
    if (glGetError() == GL_NO_ERROR) return static_cast<int>(program);
    glDeleteProgramsARB(1, &program);
    return -1;
}

int LoadBuiltIn(const cScene& scene, const std::string& text)
{
    if (!TargetAvailable(scene, GL_VERTEX_PROGRAM_ARB)) return -1;
    return LoadProgram(GL_VERTEX_PROGRAM_ARB, text.c_str(), text.size());
}

void BindWithParameter(GLenum target, int program, float p0, float p1, float p2, float p3)
{
    glBindProgramARB(target, static_cast<GLuint>(program));
    glProgramLocalParameter4fARB(target, 0, p0, p1, p2, p3);
}

void DeleteProgram(int& program)
{
    if (!IsProgram(program)) return;
    const auto name = static_cast<GLuint>(program);
    glDeleteProgramsARB(1, &name);
    program = -1;
}

// The info log of a shader or program object, empty when it has none.
template <class GetIv, class GetLog>
std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog)
{
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::vector<char> log(static_cast<size_t>(length), '\0');
    getLog(object, length, nullptr, log.data());
    log.back() = '\0';
    return log.data();
}

// A compiled shader from the file name.extension of the data folder, 0 when there is none.
GLuint CompileShaderFile(const cScene& scene, const char* name, const char* extension, GLenum type)
{
    char path[SCENE_PATH_SIZE];
    std::string text;
    if (!ResolveFile(scene, name, extension, path) || !ReadText(path, kMaxShaderText, text)) return 0;
    const GLuint shader = glCreateShader(type);
    const GLchar* source = text.c_str();
    const auto length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    return shader;
}

void Attach(GLuint program, GLuint shader)
{
    if (!shader) return;
    glAttachShader(program, shader);
    // Flagged now, freed with the program.
    glDeleteShader(shader);
}

bool Linked(GLuint program)
{
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

const char* BuiltInSource(const char* path)
{
    if (std::strstr(path, "lightscatter.vert")) return lightScatter_vert;
    if (std::strstr(path, "lightscatter.frag")) return lightScatter_frag;
    return nullptr;
}

// At most kMaxShaderText bytes of the file into the zero-filled buffer.
bool ReadIntoBuffer(const char* path, std::vector<char>& buffer)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fread(buffer.data(), 1, kMaxShaderText, file);
    std::fclose(file);
    return true;
}

[[noreturn]] void Fail(const char* format, const char* path)
{
    WriteLog(format, path);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int cScene::LoadShader(const char* name)
{
    char path[SCENE_PATH_SIZE];
    if (!ResolveFile(*this, name, "vp", path) && !ResolveFile(*this, name, "fp", path)) return -1;
    std::string text;
    if (!ReadText(path, kMaxShaderText, text)) return -1;
    const GLenum target = TargetOfText(text);
    if (!target || !programsEnabled || !TargetAvailable(*this, target)) return -1;
    const int program = LoadProgram(target, text.data(), text.size());
    if (program == -1) {
        glDisable(GL_VERTEX_PROGRAM_ARB);
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
    return program;
}

void cScene::ShaderOn(bool vertex, int program, float p0, float p1, float p2, float p3)
{
    if (!programsEnabled || !IsProgram(program)) return;
    glEnable(Target(vertex));
    BindWithParameter(Target(vertex), program, p0, p1, p2, p3);
}

void cScene::ShaderOff(bool vertex)
{
    if (programsEnabled) glDisable(Target(vertex));
}

void cScene::SetShaderParam(bool vertex, int program, unsigned, float p0, float p1, float p2, float p3)
{
    if (!glContext || !programsEnabled || !IsProgram(program)) return;
    BindWithParameter(Target(vertex), program, p0, p1, p2, p3);
}

void cScene::DeleteShader(int program)
{
    if (glContext) DeleteProgram(program);
}

int cScene::GLSLLoadShader(const char* name)
{
    if (!programsEnabled) return -1;
    const GLuint vertex = CompileShaderFile(*this, name, "vert", GL_VERTEX_SHADER);
    const GLuint fragment = CompileShaderFile(*this, name, "frag", GL_FRAGMENT_SHADER);
    const GLuint program = glCreateProgram();
    Attach(program, vertex);
    Attach(program, fragment);
    glLinkProgram(program);
    if (!Linked(program)) {
        WriteLog("GLSL program '%s' failed to link", name ? name : "");
        WriteLog("%s", InfoLog(program, glGetProgramiv, glGetProgramInfoLog).c_str());
        glDeleteProgram(program);
        return -1;
    }
    glUseProgram(program);
    return static_cast<int>(program);
}

void cScene::GLSLShaderOn(int program, bool on)
{
    // A scene without a context has no program to switch (and GL would abort the process).
    if (!glContext) return;
    glUseProgram(on && IsProgram(program) ? static_cast<GLuint>(program) : 0);
}

void cScene::GLSLShaderDelete(int program)
{
    if (!glContext || !IsProgram(program)) return;
    glUseProgram(0);
    glDeleteProgram(static_cast<GLuint>(program));
}

unsigned cScene::LoadShaderHandle(const char* path, unsigned type)
{
    const char* name = path ? path : "";
    std::vector<char> buffer(kShaderBufferSize, '\0');
    const char* source = BuiltInSource(name);
    if (!source) {
        if (!ReadIntoBuffer(name, buffer)) Fail("Sorry, can't open file: '%s'", name);
        source = buffer.data();
    }
    const GLuint shader = glCreateShader(type);
    if (!shader) Fail("Failed creating vertex shader object from file: %s.", name);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        WriteLog("Shader '%s' failed compilation", name);
        WriteLog("%s", InfoLog(shader, glGetShaderiv, glGetShaderInfoLog).c_str());
    }
    return shader;
}

void cScene::InitBaseVP()
{
    DeleteBaseVP();
    if (!programsEnabled || !TargetAvailable(*this, GL_VERTEX_PROGRAM_ARB)) {
        dot3Enabled = false;
        return;
    }
    normalMapProgram = LoadNormalShader();
    specularProgram = LoadSpecularShader();
    bumpProgram = LoadBumpShader();
    if (normalMapProgram == -1) dot3Enabled = false;
    if (bumpProgram == -1) bumpEnabled = false;
}

void cScene::DeleteBaseVP()
{
    DeleteProgram(bumpProgram);
    DeleteProgram(specularProgram);
    DeleteProgram(normalMapProgram);
}

// Light 0's direction in tangent space, for the DOT3 normal-map combiner.
int cScene::LoadNormalShader()
{
    return LoadBuiltIn(*this, kTangentFrame + PackAndPass("l"));
}

// The half vector in tangent space, for the specular-map combiner.
int cScene::LoadSpecularShader()
{
    return LoadBuiltIn(*this, kTangentFrame + std::string(kHalfVector) + PackAndPass("h"));
}

int cScene::LoadBumpShader()
{
    return LoadBuiltIn(*this, kBumpProgram);
}

// The command interpreter: finds a command's target and runs the first word of its list that the
// record's word contains.
#include <algorithm>
#include <cstring>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/cParser.h"

namespace {

// One command's parameters a to e, as the script sent them.
struct Args {
    const char* word;
    float a, b, c, d, e;
};

int Int(float x)
{
    return util_FloatToInt(x);
}

bool Flag(float x)
{
    return x != 0;
}

bool IntFlag(float x)
{
    return Int(x) != 0;
}

bool Contains(const char* word, const char* part)
{
    return std::strstr(word, part) != nullptr;
}

template <class Target>
struct Word {
    const char* text;
    void (*run)(Target&, const Args&);
};

// The first list word that occurs inside the record's word runs; false when none does.
template <class Target, size_t N>
bool RunFirstMatch(const Word<Target> (&words)[N], Target& target, const Args& args)
{
    for (const Word<Target>& w : words) {
        if (!Contains(args.word, w.text)) continue;
        w.run(target, args);
        return true;
    }
    return false;
}

void SceneShader(cScene& s, const Args& x)
{
    if (Contains(x.word, "glsl")) {
        s.GLSLShaderOn(Int(x.b), true);
        return;
    }
    const int obj = Int(x.a);
    if (obj >= 0 && obj < MAX_SLOTS && Int(x.b) != -1 && s.objSlots[obj])
        s.objSlots[obj]->SetShader(!Contains(x.word, "fprog"), Int(x.b));
}

void SceneShaderParam(cScene& s, const Args& x)
{
    s.SetShaderParam(!Contains(x.word, "fpparm"), Int(x.a), 0, x.b, x.c, x.d, x.e);
}

const Word<cScene> kSceneWords[] = {
    {"start", [](cScene& s, const Args&) { s.Start(); }},
    {"stop", [](cScene& s, const Args&) { s.Stop(); }},
    {"draw", [](cScene& s, const Args& x) { s.SetDrawMode(IntFlag(x.a)); }},
    {"fogrange", [](cScene& s, const Args& x) { s.SetFogRange(x.a, x.b); }},
    {"fogcolor", [](cScene& s, const Args& x) { s.SetFogColor(x.a, x.b, x.c); }},
    {"fov", [](cScene& s, const Args& x) { s.SetFOVAngle(x.a); }},
    {"clip", [](cScene& s, const Args& x) { s.SetClip(x.a, x.b); }},
    {"camera", [](cScene& s, const Args& x) { s.SetClipFOVAngle(x.a, x.b, x.c); }},
    {"color", [](cScene& s, const Args& x) { s.SetColor(x.a, x.b, x.c, 0); }},
    {"fade", [](cScene& s, const Args& x) { s.RenderTransition(x.a, x.b, x.c, x.d, x.e); }},
    {"size", [](cScene& s, const Args& x) { s.Resize(Int(x.a), Int(x.b), 0); }},
    {"save", [](cScene& s, const Args&) { s.SaveScreen(); }},
    {"cleanup", [](cScene& s, const Args&) { s.CleanUp(); }},
    {"swaptex", [](cScene& s, const Args& x) { s.SwapTex(Int(x.a), Int(x.b)); }},
    {"geometry", [](cScene& s, const Args& x) { s.ShowGeometry(Int(x.a)); }},
    {"wantfps", [](cScene& s, const Args& x) { s.SetFPS(Int(x.a)); }},
    {"setspin", [](cScene& s, const Args& x) { s.SetSpinCamera(x.a, x.b); }},
    {"spincam", [](cScene& s, const Args& x) { s.SpinCamera(x.a, x.b); }},
    {"position", [](cScene& s, const Args& x) { s.SetPosition(x.a, x.b, x.c); }},
    {"rotation", [](cScene& s, const Args& x) { s.SetRotation(x.a, x.b, x.c); }},
    {"tfilter", [](cScene& s, const Args& x) { s.SetTexFilter(Int(x.a)); }},
    {"transp", [](cScene& s, const Args& x) { s.SetAlphaTest(x.a); }},
    {"keybd", [](cScene& s, const Args& x) { s.SetFeedback(IntFlag(x.a)); }},
    {"speed", [](cScene& s, const Args& x) { s.SetUserSpeed(x.a, x.b); }},
    {"focus", [](cScene& s, const Args& x) { s.SetObjMode(Int(x.a)); }},
    {"collide", [](cScene& s, const Args& x) { s.SetCollision(IntFlag(x.a)); }},
    {"cubemap", [](cScene& s, const Args&) { s.SetCubemap("CUBEMAP", true); }},
    {"shader", SceneShader},
    {"vprog", SceneShader},
    {"fprog", SceneShader},
    {"glsl", SceneShader},
    {"shadparm", SceneShaderParam},
    {"vpparm", SceneShaderParam},
    {"fpparm", SceneShaderParam},
};

// The vertex words write the first sub-object's vertices directly; an index outside it writes nothing.
cVertex* FirstSubVertex(cObj& o, int index)
{
    if (o.subCount < 1 || index < 0 || index >= o.subs[0].vertexCount) return nullptr;
    return &o.subs[0].vertices[index];
}

void WriteVertex(cObj& o, const Args& x)
{
    if (cVertex* v = FirstSubVertex(o, Int(x.b))) *v = {x.c, x.d, x.e};
}

template <float cVertex::*Axis>
void WriteCoordinate(cObj& o, const Args& x)
{
    if (cVertex* v = FirstSubVertex(o, Int(x.b))) v->*Axis = x.c;
}

template <float cVertex::*Axis>
void WriteCoordinates(cObj& o, const Args& x)
{
    if (o.subCount < 1) return;
    const int first = std::max(Int(x.b), 0);
    const int end = std::min(Int(x.c), o.subs[0].vertexCount);
    for (int i = first; i < end; ++i) o.subs[0].vertices[i].*Axis = x.d;
}

void ObjectShader(cObj& o, const Args& x)
{
    if (Contains(x.word, "glsl"))
        o.SetGLSLShader(Int(x.b));
    else
        o.SetShader(!Contains(x.word, "fprog"), Int(x.b));
}

void ObjectActive(cObj& o, const Args& x)
{
    o.active = IntFlag(x.b);
    if (Flag(x.b)) o.UpdateVBOs(0);
}

const Word<cObj> kObjectWords[] = {
    {"active", ObjectActive},
    {"update", [](cObj& o, const Args&) { o.moved = true; }},
    {"diffuse", [](cObj& o, const Args& x) { o.SetColor(x.b, x.c, x.d); }},
    {"ambient", [](cObj& o, const Args& x) { o.SetAmbient(x.b, x.c, x.d); }},
    {"specular", [](cObj& o, const Args& x) { o.SetSpecular(x.b, x.c, x.d); }},
    {"shininess", [](cObj& o, const Args& x) { o.SetShininess(x.b, x.c, x.d); }},
    {"blend", [](cObj& o, const Args& x) { o.SetAlpha(x.b); }},
    {"alpha", [](cObj& o, const Args& x) { o.SetTransparent(Flag(x.b)); }},
    {"lighted", [](cObj& o, const Args& x) { o.SetLight(Flag(x.b)); }},
    {"smooth", [](cObj& o, const Args& x) { o.SetSmooth(Flag(x.b)); }},
    {"fog", [](cObj& o, const Args& x) { o.SetFog(Flag(x.b)); }},
    {"drawmode", [](cObj& o, const Args& x) { o.SetDrawMode(Flag(x.b)); }},
    {"lmmode", [](cObj& o, const Args& x) { o.SetShadowMap(Flag(x.b)); }},
    {"envmode", [](cObj& o, const Args& x) { o.SetEnvMode(Flag(x.b)); }},
    {"bumplevel", [](cObj& o, const Args& x) { o.SetBumpLevel(x.b); }},
    {"texture", [](cObj& o, const Args& x) { o.SetDefaultTexture(Int(x.b)); }},
    {"deftex", [](cObj& o, const Args& x) { o.SetTexture(Int(x.b), Int(x.c)); }},
    {"mattex", [](cObj& o, const Args& x) { o.SetMaterialTexture(Int(x.b), Int(x.c), Int(x.d)); }},
    {"matcolr", [](cObj& o, const Args& x) { o.SetMaterialColor(Int(x.b), Int(x.c), x.d, -1, -1, -1); }},
    {"matcolg", [](cObj& o, const Args& x) { o.SetMaterialColor(Int(x.b), Int(x.c), -1, x.d, -1, -1); }},
    {"matcolb", [](cObj& o, const Args& x) { o.SetMaterialColor(Int(x.b), Int(x.c), -1, -1, x.d, -1); }},
    {"matcola", [](cObj& o, const Args& x) { o.SetMaterialColor(Int(x.b), Int(x.c), -1, -1, -1, x.d); }},
    {"cull", [](cObj& o, const Args& x) { o.SetCull(Int(x.b)); }},
    {"test", [](cObj& o, const Args& x) { o.SetTest(Flag(x.b)); }},
    {"mask", [](cObj& o, const Args& x) { o.SetMask(Flag(x.b)); }},
    {"transp", [](cObj& o, const Args& x) { o.SetAlphaTest(Flag(x.b)); }},
    {"tmode", [](cObj& o, const Args& x) { o.SetBlendMode(Int(x.b), Int(x.c)); }},
    {"range", [](cObj& o, const Args& x) { o.SetRange(Int(x.b), Int(x.c), Int(x.d)); }},
    {"position", [](cObj& o, const Args& x) { o.SetPosition(x.b, x.c, x.d); }},
    {"rotation", [](cObj& o, const Args& x) { o.SetAngle(x.b, x.c, x.d); }},
    {"scale", [](cObj& o, const Args& x) { o.SetScale(x.b); }},
    {"matrix", [](cObj& o, const Args& x) { o.SetScaleMatrix(Flag(x.b), x.c, x.d, x.e); }},
    {"fixed", [](cObj& o, const Args& x) { o.SetFixed(static_cast<int16_t>(Int(x.b))); }},
    {"lmreset", [](cObj& o, const Args&) { o.DeleteExtendedLightmapCoords(); }},
    {"vertex", WriteVertex},
    {"x_value", WriteCoordinate<&cVertex::x>},
    {"y_value", WriteCoordinate<&cVertex::y>},
    {"z_value", WriteCoordinate<&cVertex::z>},
    {"x_array", WriteCoordinates<&cVertex::x>},
    {"y_array", WriteCoordinates<&cVertex::y>},
    {"z_array", WriteCoordinates<&cVertex::z>},
    {"shader", ObjectShader},
    {"vprog", ObjectShader},
    {"fprog", ObjectShader},
    {"glsl", ObjectShader},
};

const Word<cLight> kLightWords[] = {
    {"active", [](cLight& l, const Args& x) { l.SetActive(Flag(x.b)); }},
    {"diffuse", [](cLight& l, const Args& x) { l.SetDiffuse(x.b, x.c, x.d); }},
    {"ambient", [](cLight& l, const Args& x) { l.SetAmbient(x.b, x.c, x.d); }},
    {"specular", [](cLight& l, const Args& x) { l.SetSpecular(x.b, x.c, x.d); }},
    {"position", [](cLight& l, const Args& x) { l.SetPosition(x.b, x.c, x.d); }},
    {"object", [](cLight& l, const Args& x) { l.SetObject(Int(x.b)); }},
    {"shininess", [](cLight& l, const Args& x) { l.SetShininess(x.b); }},
    {"exponent", [](cLight& l, const Args& x) { l.SetSpotExponent(x.b); }},
    {"cutoff", [](cLight& l, const Args& x) { l.SetSpotCutoff(x.b); }},
    {"attenuation", [](cLight& l, const Args& x) { l.SetAttenuation(x.b); }},
    {"direction", [](cLight& l, const Args& x) { l.SetDirection(x.b, x.c, x.d); }},
};

// The element in slot int(a) of a table, or null for an index outside it or an empty slot.
template <class T, int N>
T* Slot(T* (&table)[N], float a)
{
    const int index = Int(a);
    return index >= 0 && index < N ? table[index] : nullptr;
}

// An indexed command: accepted doing nothing when its slot is empty, refused when no word matches.
template <class T, int N, size_t W>
int RunIndexed(T* (&table)[N], const Word<T> (&words)[W], const Args& args)
{
    T* target = Slot(table, args.a);
    if (!target) return 0;
    return RunFirstMatch(words, *target, args) ? 0 : 1;
}

}  // namespace

int cParser::Execute(int code, const char* word, float a, float b, float c, float d, float e, int64_t* result)
{
    *result = 0;
    const Args args{word, a, b, c, d, e};
    cScene& scene = *ownerScene;
    switch (code) {
    case CMD_SCENE:
        return RunFirstMatch(kSceneWords, scene, args) ? 0 : 1;
    case CMD_OBJECT:
        return RunIndexed(scene.objSlots, kObjectWords, args);
    case CMD_LIGHT:
        return RunIndexed(scene.lightSlots, kLightWords, args);
    default:
        return 0;
    }
}

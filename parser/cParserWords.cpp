// The command interpreter: finds a command's target and runs the first word of its list that the
// record's word contains.
#include <algorithm>
#include <cstring>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cCSG.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cParticle.h"
#include "effects/cRad.h"
#include "effects/cShadow.h"
#include "effects/cSkybox.h"
#include "effects/cTexGfx.h"
#include "effects/cWater.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/ValueCommands.h"
#include "parser/WordTable.h"
#include "parser/cParser.h"

namespace {

using words::Args;
using words::Contains;
using words::Flag;
using words::Int;
using words::IntFlag;
using words::Short;
using words::Word;

// Serves four scene words and looks at the word again to tell them apart. A word such as
// "glslshader" matches the "shader" entry first, yet still takes the GLSL branch here.
void SceneShader(cScene& s, const Args& x)
{
    // This form goes to the scene itself: only b is passed on and a is not read, so no object slot
    // is needed.
    if (Contains(x.word, "glsl")) {
        s.GLSLShaderOn(Int(x.b), true);
        return;
    }
    // Here a is an object slot and b the shader. The range test stands before the slot is read,
    // since a script can give any number. A slot outside 0 to MAX_SLOTS - 1, an empty slot or a b
    // of -1 changes nothing, and the word still counts as accepted.
    const int obj = Int(x.a);
    if (obj >= 0 && obj < MAX_SLOTS && Int(x.b) != -1 && s.objSlots[obj])
        s.objSlots[obj]->SetShader(!Contains(x.word, "fprog"), Int(x.b));
}

void SceneShaderParam(cScene& s, const Args& x)
{
    // The first argument is false for "fpparm" and true for the other two words. All five script
    // values are used: a becomes an integer and b to e go on as floats.
    s.SetShaderParam(!Contains(x.word, "fpparm"), Int(x.a), 0, x.b, x.c, x.d, x.e);
}

// Scene commands have no slot number, so their arguments start at a, while the object and light
// lists start at b. Order matters because a word matches when it contains an entry: "fogcolor"
// also contains "color" and must stay above it, or the fog colour would set the scene colour
// instead. Before adding an entry, check that no word further down contains it.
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
    // subCount is tested first because the last test reads subs[0]. With 4 vertices the indices 0
    // to 3 give a pointer, and -1 and 4 give null. The pointer leads into the object's own array;
    // the callers use it at once and do not keep it.
    if (o.subCount < 1 || index < 0 || index >= o.subs[0].vertexCount) return nullptr;
    return &o.subs[0].vertices[index];
}

// Argument b is the vertex index and c, d and e are the new coordinates, so one record replaces a
// whole vertex.
void WriteVertex(cObj& o, const Args& x)
{
    if (cVertex* v = FirstSubVertex(o, Int(x.b))) *v = {x.c, x.d, x.e};
}

// The axis is a template argument, so one body serves "x_value", "y_value" and "z_value". The
// other two coordinates keep their values.
template <float cVertex::*Axis>
void WriteCoordinate(cObj& o, const Args& x)
{
    // The arguments 3, 5 and 2.5 with "y_value" set y of vertex 5 to 2.5 in the object of slot 3.
    if (cVertex* v = FirstSubVertex(o, Int(x.b))) v->*Axis = x.c;
}

// Gives a run of vertices the same value on one axis with a single record, where WriteCoordinate
// needs one record per vertex. b is the first index, c the end, which is not written itself, and d
// the value.
template <float cVertex::*Axis>
void WriteCoordinates(cObj& o, const Args& x)
{
    if (o.subCount < 1) return;
    // Both ends are clipped to the vertex array, so a script may name a wider range than the
    // object has. With 8 vertices, b = -3 and c = 20 write 0 to 7, b = 2 and c = 5 write 2, 3 and
    // 4, and b = 5 with c = 5 writes nothing.
    const int first = std::max(Int(x.b), 0);
    const int end = std::min(Int(x.c), o.subs[0].vertexCount);
    for (int i = first; i < end; ++i) o.subs[0].vertices[i].*Axis = x.d;
}

// The object form of SceneShader, entered with the object already found, so only b is read. Unlike
// SceneShader it passes a b of -1 on to the setter.
void ObjectShader(cObj& o, const Args& x)
{
    // Tested first, so a word that contains both "glsl" and "shader" sets the GLSL shader
    // whichever of the two entries matched.
    if (Contains(x.word, "glsl"))
        o.SetGLSLShader(Int(x.b));
    else
        o.SetShader(!Contains(x.word, "fprog"), Int(x.b));
}

void ObjectActive(cObj& o, const Args& x)
{
    o.active = IntFlag(x.b);
    // The buffers are updated only when the object is switched on; switching it off just changes
    // the flag.
    if (Flag(x.b)) o.UpdateVBOs(0);
}

// Object commands spend a on the slot, so an entry has at most four values, b to e. The four
// "matcol" entries share one setter: each passes d at its own place and -1 at the other three.
// "texture" sets the default texture from one value, while "deftex" calls SetTexture with two.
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

// Vector words take b, c and d, scalar ones b alone. "shininess" is a scalar here but takes three
// values for an object, so the same script word needs different arguments for each target.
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

// The effect and animator words. A word that writes a field directly passes no setter: what reads the
// field keeps its own limits (the bloom's and glow's passes cap the copies they draw).

template <class T>
void WriteActive(T& t, const Args& x)
{
    // Writes the field and calls nothing on the effect. Lights, bloom, blur, shadows, CSG, fluids
    // and glow go through their SetActive instead, and the sky box has an entry of its own because
    // its flag comes in a.
    t.active = IntFlag(x.b);
}

// "size" is accepted and does nothing; without its entry the word would be unknown, and PopCmd
// would end the drain and clear active. "reflect" reads b and d but not c, so a script still has
// to give a value in that place.
const Word<cTexGfx> kTexGfxWords[] = {
    {"active", WriteActive<cTexGfx>},
    {"defobj", [](cTexGfx& t, const Args& x) { t.SetObject(Int(x.b), Int(x.c), Int(x.d)); }},
    {"shift", [](cTexGfx& t, const Args& x) { t.SetShift(x.b, x.c, Short(x.d)); }},
    {"size", [](cTexGfx&, const Args&) {}},
    {"addtex", [](cTexGfx& t, const Args& x) { t.SetTexture(Int(x.b)); }},
    {"change", [](cTexGfx& t, const Args& x) { t.SetChangeSpeed(Int(x.b)); }},
    {"position", [](cTexGfx& t, const Args& x) { t.SetReflectPosition(x.b, x.c, x.d); }},
    {"angle", [](cTexGfx& t, const Args& x) { t.SetReflectAngle(x.b, x.c, x.d); }},
    {"reflect", [](cTexGfx& t, const Args& x) { t.SetReflectParam(Short(x.b), Int(x.d)); }},
    {"target", [](cTexGfx& t, const Args& x) { t.SetTarget(Int(x.b)); }},
};

// "sorttriangles" takes no values and calls SortFaces, which the fluid list offers under the word
// "sortfaces". The two spellings are not interchangeable, since neither contains the other.
const Word<cWater> kWaterWords[] = {
    {"active", WriteActive<cWater>},
    {"defobj", [](cWater& w, const Args& x) { w.SetObject(Int(x.b), Int(x.c)); }},
    {"speed", [](cWater& w, const Args& x) { w.SetSpeed(Int(x.b), Int(x.c)); }},
    {"wave", [](cWater& w, const Args& x) { w.SetWaves(Short(x.b), x.c, x.d); }},
    {"coord", [](cWater& w, const Args& x) { w.SetCoord(Int(x.b), Int(x.c)); }},
    {"sorttriangles", [](cWater& w, const Args&) { w.SortFaces(); }},
};

// AddEmitter wants six values, but a record has only four left after the slot, so "add" gives
// three and passes zeros for the rest. Both colour entries fix the fourth value at 1. Matching by
// containment lets "direct" serve the longer word "direction" as well.
const Word<cParticle> kParticleWords[] = {
    {"active", WriteActive<cParticle>},
    {"total", [](cParticle& p, const Args& x) { p.SetNumbers(Short(x.b)); }},
    {"rgb1", [](cParticle& p, const Args& x) { p.SetStartColor(x.b, x.c, x.d, 1); }},
    {"rgb2", [](cParticle& p, const Args& x) { p.SetEndColor(x.b, x.c, x.d, 1); }},
    {"size", [](cParticle& p, const Args& x) { p.SetSize(x.b); }},
    {"test", [](cParticle& p, const Args& x) { p.SetDepthTest(Int(x.b)); }},
    {"blend", [](cParticle& p, const Args& x) { p.SetBlend(IntFlag(x.b)); }},
    {"texture", [](cParticle& p, const Args& x) { p.SetTexture(Int(x.b)); }},
    {"life", [](cParticle& p, const Args& x) { p.SetLife(Short(x.b)); }},
    {"dead", [](cParticle& p, const Args& x) { p.SetDead(Flag(x.b)); }},
    {"direct", [](cParticle& p, const Args& x) { p.SetDirection(x.b, x.c, x.d); }},
    {"accel", [](cParticle& p, const Args& x) { p.SetAcceleration(x.b, x.c, x.d); }},
    {"radius", [](cParticle& p, const Args& x) { p.SetRadius(x.b); }},
    {"speed", [](cParticle& p, const Args& x) { p.SetSpeed(Short(x.b)); }},
    {"volume", [](cParticle& p, const Args& x) { p.SetVolume(x.b, x.c, x.d); }},
    {"casual", [](cParticle& p, const Args& x) { p.SetRandom(Flag(x.b)); }},
    {"single", [](cParticle& p, const Args& x) { p.Deploy(Int(x.b), x.c, x.d, x.e); }},
    {"space", [](cParticle& p, const Args& x) { p.SetSpace(Flag(x.b)); }},
    {"add", [](cParticle& p, const Args& x) { p.AddEmitter(Int(x.b), Int(x.c), Int(x.d), 0, 0, 0); }},
    {"offset", [](cParticle& p, const Args& x) { p.SetOffset(Int(x.b), Short(x.c), Short(x.d), Short(x.e)); }},
    {"position", [](cParticle& p, const Args& x) { p.SetPosition(x.b, x.c, x.d); }},
    {"rotation", [](cParticle& p, const Args& x) { p.SetAngle(x.b, x.c, x.d); }},
};

// "offset" contains "set", so it has to stay above "set"; in the other order the word "offset"
// would call SetSet with b and never move an emitter. Any new entry whose word contains "set"
// belongs above it too.
const Word<cFlare> kFlareWords[] = {
    {"active", WriteActive<cFlare>},
    {"test", [](cFlare& f, const Args& x) { f.SetDepthTest(Int(x.b)); }},
    {"speed", [](cFlare& f, const Args& x) { f.SetSpeed(Short(x.b)); }},
    {"color", [](cFlare& f, const Args& x) { f.SetColor(x.b, x.c, x.d, x.e); }},
    {"size", [](cFlare& f, const Args& x) { f.SetSize(x.b); }},
    {"texture", [](cFlare& f, const Args& x) { f.SetTexture(Int(x.b)); }},
    {"change", [](cFlare& f, const Args& x) { f.SetChangeSpeed(Int(x.b)); }},
    {"position", [](cFlare& f, const Args& x) { f.SetPosition(x.b, x.c, x.d); }},
    {"add", [](cFlare& f, const Args& x) { f.AddEmitter(Int(x.b), Int(x.c), Int(x.d), 0, 0, 0); }},
    {"offset", [](cFlare& f, const Args& x) { f.SetOffset(Int(x.b), Short(x.c), Short(x.d), Short(x.e)); }},
    {"lens", [](cFlare& f, const Args& x) { f.SetReflect(x.b, x.c, Short(x.d), Flag(x.e)); }},
    {"set", [](cFlare& f, const Args& x) { f.SetSet(Int(x.b)); }},
};

// The sky box takes its arguments from a; any word that is none of these names its six textures.
const Word<cSkybox> kSkyboxWords[] = {
    {"active", [](cSkybox& s, const Args& x) { s.active = IntFlag(x.a); }},
    {"size", [](cSkybox& s, const Args& x) { s.SetDimension(Int(x.a)); }},
    {"rotation", [](cSkybox& s, const Args& x) { s.SetRotation(x.a, x.b, x.c); }},
    {"color", [](cSkybox& s, const Args& x) { s.SetColor(x.a, x.b, x.c, 1); }},
};

// Tries the fixed words before it takes the word as a texture name. A name that contains one of
// them never gets to SetTexture: "skycolor1" runs the "color" entry with the numbers of the
// record.
int RunSkybox(cSkybox* sky, const Args& args)
{
    // With no sky box in the scene every word is accepted and nothing happens, so a script that
    // addresses a missing sky box goes on.
    if (!sky || words::RunFirstMatch(kSkyboxWords, *sky, args)) return 0;
    // A nonzero return from SetTexture counts as success. Zero becomes 1, which makes PopCmd
    // report the word as an unrecognized command.
    return sky->SetTexture(args.word) != 0 ? 0 : 1;
}

// In "position" and "rotation" b names the key and c, d and e are its values, so these two fill
// the record. "active" writes the same field as cParser::SetActive, which sets it for every path
// at once; the last write counts.
const Word<cKeyFramer> kKeyFramerWords[] = {
    {"active", WriteActive<cKeyFramer>},
    {"object", [](cKeyFramer& k, const Args& x) { k.SetObject(Int(x.b)); }},
    {"speed", [](cKeyFramer& k, const Args& x) { k.SetSpeed(Int(x.b)); }},
    {"loop", [](cKeyFramer& k, const Args& x) { k.SetLoop(Flag(x.b)); }},
    {"start", [](cKeyFramer& k, const Args&) { k.Start(); }},
    {"total", [](cKeyFramer& k, const Args& x) { k.AddKeys(Int(x.b), Int(x.c)); }},
    {"addkey", [](cKeyFramer& k, const Args& x) { k.AddKey(Int(x.b)); }},
    {"frames", [](cKeyFramer& k, const Args& x) { k.SetKeyFrames(Int(x.b), Int(x.c)); }},
    {"position", [](cKeyFramer& k, const Args& x) { k.SetKeyPosition(Int(x.b), x.c, x.d, x.e); }},
    {"rotation", [](cKeyFramer& k, const Args& x) { k.SetKeyAngle(Int(x.b), x.c, x.d, x.e); }},
    {"trimangle", [](cKeyFramer& k, const Args& x) { k.SetAngleTrimmer(x.b); }},
    {"trimpos", [](cKeyFramer& k, const Args& x) { k.SetPositionTrimmer(x.b); }},
    {"freeangle", [](cKeyFramer& k, const Args& x) { k.SetFreeAngle(Flag(x.b)); }},
};

// "blend" and "scale" use all four values that a record has left after the slot, so neither can
// take another argument without a wider record.
const Word<cDeform> kDeformWords[] = {
    {"active", WriteActive<cDeform>},
    {"object", [](cDeform& d, const Args& x) { d.SetParams(Int(x.b), Short(x.c)); }},
    {"speed", [](cDeform& d, const Args& x) { d.SetSpeed(Short(x.b)); }},
    {"spin", [](cDeform& d, const Args& x) { d.SetSpinner(x.b, x.c, x.d); }},
    {"position", [](cDeform& d, const Args& x) { d.SetMover(x.b, x.c, x.d); }},
    {"blend", [](cDeform& d, const Args& x) { d.SetBlender(x.b, x.c, x.d, x.e); }},
    {"scale", [](cDeform& d, const Args& x) { d.SetScaler(x.b, x.c, x.d, x.e); }},
};

// The baker takes its arguments from a.
const Word<cRad> kRadWords[] = {
    {"calc", [](cRad& r, const Args&) { r.Calc(); }},
    {"litpower", [](cRad& r, const Args& x) { r.SetMultiplier(x.a); }},
    {"lmsize", [](cRad& r, const Args& x) { r.SetLightmapSize(Int(x.a)); }},
    {"scrsize", [](cRad& r, const Args& x) { r.SetScreenSize(Int(x.a)); }},
    {"lmangle", [](cRad& r, const Args& x) { r.SetFOV(Int(x.a)); }},
    {"lmoangle", [](cRad& r, const Args& x) { r.SetFOVObj(Int(x.a), Int(x.b)); }},
    {"polydiv", [](cRad& r, const Args& x) { r.SetSubDiv(Int(x.a)); }},
    {"polyodiv", [](cRad& r, const Args& x) { r.SetDivObj(Int(x.a), Int(x.b)); }},
    {"darklevel", [](cRad& r, const Args& x) { r.SetShadowLevel(Int(x.a)); }},
    {"lowshadow", [](cRad& r, const Args& x) { r.SetShadowLevel(Int(x.a)); }},
    {"savemode", [](cRad& r, const Args& x) { r.SetSaveMode(IntFlag(x.a)); }},
    {"texreset", [](cRad& r, const Args&) { r.ResetLightmaps(); }},
};

// "numelems" and "offset" write the counts directly: the passes cap the copies they draw.
const Word<cBloom> kBloomWords[] = {
    {"active", [](cBloom& b, const Args& x) { b.SetActive(Flag(x.b)); }},
    {"color", [](cBloom& b, const Args& x) { b.SetColor(x.b, x.c, x.d, x.e); }},
    {"fullscreen", [](cBloom& b, const Args& x) { b.SetFullscreen(Flag(x.b)); }},
    {"settings", [](cBloom& b, const Args& x) { b.SetParams(Int(x.b), Int(x.c), x.d); }},
    {"numelems", [](cBloom& b, const Args& x) { b.numElems = Int(x.b); }},
    {"offset", [](cBloom& b, const Args& x) { b.offset = Int(x.b); }},
};

// The scene holds one blur, which RunOn gets without a slot number, yet the values start at b. The
// first script argument is not read here, so a script has to put a filler in its place.
const Word<cBlur> kBlurWords[] = {
    {"active", [](cBlur& b, const Args& x) { b.SetActive(Flag(x.b)); }},
    {"color", [](cBlur& b, const Args& x) { b.SetColor(x.b, x.c, x.d, x.e); }},
    {"duration", [](cBlur& b, const Args& x) { b.SetPersistence(Int(x.b)); }},
    {"scale", [](cBlur& b, const Args& x) { b.SetScale(x.b, x.c); }},
};

// Shadows have numbered slots again, so a chooses the shadow. None of these words contains
// another, so each one, written exactly, finds its entry in any order of the list.
const Word<cShadow> kShadowWords[] = {
    {"defobj", [](cShadow& s, const Args& x) { s.SetObjects(Int(x.b), Int(x.c)); }},
    {"active", [](cShadow& s, const Args& x) { s.SetActive(Flag(x.b)); }},
    {"color", [](cShadow& s, const Args& x) { s.SetColor(x.b, x.c, x.d, x.e); }},
    {"nolight", [](cShadow& s, const Args& x) { s.UseInactiveLights(Flag(x.b)); }},
    {"volume", [](cShadow& s, const Args& x) { s.ShowVolume(Flag(x.b)); }},
    {"setlen", [](cShadow& s, const Args& x) { s.SetLenght(Int(x.b)); }},
};

// Containment works one way only: a script word "object" contains neither "object1" nor "object2"
// and is unknown. "settings" passes its three values in one call, while the last three entries
// write a single field each.
const Word<cCSG> kCSGWords[] = {
    {"active", [](cCSG& c, const Args& x) { c.SetActive(Flag(x.b)); }},
    {"settings", [](cCSG& c, const Args& x) { c.Set(Short(x.b), Int(x.c), Flag(x.d)); }},
    {"opmode", [](cCSG& c, const Args& x) { c.opMode = Flag(x.b); }},
    {"object1", [](cCSG& c, const Args& x) { c.object1 = Int(x.b); }},
    {"object2", [](cCSG& c, const Args& x) { c.object2 = Int(x.b); }},
};

// "update" runs Update at once, in the middle of the drain, so commands later in the ring see its
// effect. "addimpulse" fills the record with two integers and two floats; "addperturb" leaves e
// unread.
const Word<cFluide> kFluideWords[] = {
    {"active", [](cFluide& f, const Args& x) { f.SetActive(Flag(x.b)); }},
    {"defobj", [](cFluide& f, const Args& x) { f.SetObject(Int(x.b), Int(x.c)); }},
    {"speed", [](cFluide& f, const Args& x) { f.SetSpeed(Int(x.b)); }},
    {"duration", [](cFluide& f, const Args& x) { f.SetDuration(Int(x.b)); }},
    {"wavetime", [](cFluide& f, const Args& x) { f.SetWaveTime(x.b); }},
    {"waveweight", [](cFluide& f, const Args& x) { f.SetWaveWeight(x.b); }},
    {"addimpulse", [](cFluide& f, const Args& x) { f.AddImpulse(Int(x.b), Int(x.c), x.d, x.e); }},
    {"addperturb", [](cFluide& f, const Args& x) { f.AddPerturb(Int(x.b), Int(x.c), x.d); }},
    {"sortfaces", [](cFluide& f, const Args&) { f.SortFaces(); }},
    {"update", [](cFluide& f, const Args&) { f.Update(); }},
};

// Has the words of the bloom list except "fullscreen", which is unknown here. As with the blur,
// the scene has one glow and a is not read.
const Word<cGlow> kGlowWords[] = {
    {"active", [](cGlow& g, const Args& x) { g.SetActive(Flag(x.b)); }},
    {"color", [](cGlow& g, const Args& x) { g.SetColor(x.b, x.c, x.d, x.e); }},
    {"settings", [](cGlow& g, const Args& x) { g.SetParams(Int(x.b), Int(x.c), x.d); }},
    {"numelems", [](cGlow& g, const Args& x) { g.numElems = Int(x.b); }},
    {"offset", [](cGlow& g, const Args& x) { g.offset = Int(x.b); }},
};

}  // namespace

using words::RunIndexed;
using words::RunOn;

// Status and value travel apart, because a request can be accepted and still have the value 0.
// PopCmd calls this on the render thread, and the table entries change the scene's objects
// directly from there.
int cParser::Execute(int code, const char* word, float a, float b, float c, float d, float e, int64_t* result)
{
    *result = 0;
    const Args args{word, a, b, c, d, e};
    cScene& scene = *ownerScene;
    // Starts false, so ValueCommand has to set it; a request it leaves alone is reported as
    // unknown.
    bool accepted = false;
    switch (code) {
    // The scene is the one target that needs no lookup and cannot be absent, so its list is run
    // directly.
    case CMD_SCENE:
        return words::RunFirstMatch(kSceneWords, scene, args) ? 0 : 1;
    // From here on a case only pairs a slot array or a single instance with its word list.
    // RunIndexed is for numbered targets and RunOn for those the scene has once.
    case CMD_OBJECT:
        return RunIndexed(scene.objSlots, kObjectWords, args);
    case CMD_LIGHT:
        return RunIndexed(scene.lightSlots, kLightWords, args);
    case CMD_TEXGFX:
        return RunIndexed(scene.texGfxSlots, kTexGfxWords, args);
    case CMD_WATER:
        return RunIndexed(scene.waterSlots, kWaterWords, args);
    case CMD_PARTICLE:
        return RunIndexed(scene.particleSlots, kParticleWords, args);
    case CMD_FLARE:
        return RunIndexed(scene.flareSlots, kFlareWords, args);
    // Does not use RunOn, because a word outside the list is a texture name here and not yet an
    // error.
    case CMD_SKYBOX:
        return RunSkybox(scene.skyboxSlot, args);
    case CMD_KEYFR:
        return RunIndexed(scene.keyFramerSlots, kKeyFramerWords, args);
    case CMD_DEFORM:
        return RunIndexed(scene.deformSlots, kDeformWords, args);
    case CMD_RADIO:
        return RunOn(scene.radSlot, kRadWords, args);
    case CMD_BLOOM:
        return RunOn(scene.bloomSlot, kBloomWords, args);
    case CMD_BLUR:
        return RunOn(scene.blurSlot, kBlurWords, args);
    case CMD_SHADOW:
        return RunIndexed(scene.shadowSlots, kShadowWords, args);
    case CMD_CSG:
        return RunIndexed(scene.csgSlots, kCSGWords, args);
    case CMD_FLUIDE:
        return RunIndexed(scene.fluidSlots, kFluideWords, args);
    case CMD_GLOW:
        return RunOn(scene.glowSlot, kGlowWords, args);
    // Requests are the commands whose number goes back to the script, through PopCmd and
    // PushRequest. PopCmd turns it into a float, which holds whole numbers exactly only up to
    // 16777216.
    case CMD_LOAD:
    case CMD_DELETE:
    case CMD_NEW:
    case CMD_STATUS:
        *result = ValueCommand(scene, code, args, accepted);
        return accepted ? 0 : 1;
    // A code without a case is accepted and ignored, so it does not end the drain as an unknown
    // word does.
    default:
        return 0;
    }
}

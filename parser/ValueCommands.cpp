/*
 * Carries out the script commands that yield a number by calling the scene and returning what it
 * answers. ValueCommand picks the branch by command code: a load goes by the kind of file named,
 * while delete, new and status search a word table in order and run the first entry found inside
 * the command's word. Parameter a often gives a slot and is converted to an integer first. A
 * result of 0 can also be a valid answer, so callers tell a refusal by accepted, which each path
 * sets.
 */
#include "parser/ValueCommands.h"

#include <epoxy/gl.h>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cCSG.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cParticle.h"
#include "effects/cShadow.h"
#include "effects/cSkybox.h"
#include "effects/cTexGfx.h"
#include "effects/cWater.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/CommandRing.h"

namespace {

using words::Args;
using words::Contains;
using words::Int;
using words::Slot;

// One table row. The handlers capture nothing, so the lambdas convert to plain function pointers.
struct Command {
    const char* text;
    int64_t (*run)(cScene&, const Args&);
};

// The first list word that occurs inside the record's word gives the result.
template <size_t N>
int64_t FirstMatch(const Command (&list)[N], cScene& scene, const Args& args, bool& accepted)
{
    for (const Command& c : list) {
        // The match is case-sensitive and may lie anywhere in the word, so table order decides
        // when several rows fit. A new with the word cRadio runs the cRad row, for instance.
        if (!Contains(args.word, c.text)) continue;
        accepted = true;
        return c.run(scene, args);
    }
    accepted = false;
    return 0;
}

int64_t Load(cScene& scene, const Args& args, bool& accepted)
{
    // Reports that the file kind is known, not that the load succeeded; the outcome is in the
    // returned value.
    accepted = true;
    switch (util_fileType(scene.dataFolder, args.word)) {
    case 0:
        return scene.NewObj(args.word, false);
    case 1:
        // Keeps the low 16 bits as a signed number: 65535 would come back as -1.
        return static_cast<int16_t>(scene.LoadTexture(args.word, GL_REPEAT, false));
    case 2:
    case 3:
        return scene.LoadShader(args.word);
    case 4:
    case 5: {
        const int program = scene.GLSLLoadShader(args.word);
        // A program left current would run every later fixed-function draw through it.
        scene.GLSLShaderOn(0, false);
        return program;
    }
    default:
        accepted = false;
        return 0;
    }
}

// An indexed kind's delete: an index outside the table or an empty slot does nothing and gives 0.
template <class T, int N, class R>
int64_t DeleteIn(cScene& scene, T* const (&table)[N], R (cScene::*remove)(int), float a)
{
    // Slot and the call below convert a alike, so the slot tested is the slot removed: 2.7 tests
    // and removes slot 2.
    if (!Slot(table, a)) return 0;
    return static_cast<int64_t>((scene.*remove)(Int(a)));
}

// The rows with DeleteIn act on slot a; the blur, glow, bloom, skybox and radio rows ignore the
// parameters. The broad word all stands last, so a word that also holds a kind's name, such as
// cWaterall, deletes one water slot instead of running CleanUp.
const Command kDeletes[] = {
    {"cObject", [](cScene& s, const Args& x) { return DeleteIn(s, s.objSlots, &cScene::DeleteObj, x.a); }},
    {"cShadow", [](cScene& s, const Args& x) { return DeleteIn(s, s.shadowSlots, &cScene::DeleteShadow, x.a); }},
    {"cBlur", [](cScene& s, const Args&) { return static_cast<int64_t>(s.DeleteBlur()); }},
    {"cGlow", [](cScene& s, const Args&) { return static_cast<int64_t>(s.DeleteGlow()); }},
    {"cBloom", [](cScene& s, const Args&) { return static_cast<int64_t>(s.DeleteBloom()); }},
    {"cCSG", [](cScene& s, const Args& x) { return DeleteIn(s, s.csgSlots, &cScene::DeleteCSG, x.a); }},
    {"cLight", [](cScene& s, const Args& x) { return DeleteIn(s, s.lightSlots, &cScene::DeleteLight, x.a); }},
    {"cFlare", [](cScene& s, const Args& x) { return DeleteIn(s, s.flareSlots, &cScene::DeleteFlare, x.a); }},
    {"cWater", [](cScene& s, const Args& x) { return DeleteIn(s, s.waterSlots, &cScene::DeleteWater, x.a); }},
    {"cFluide", [](cScene& s, const Args& x) { return DeleteIn(s, s.fluidSlots, &cScene::DeleteFluide, x.a); }},
    {"cTexgfx", [](cScene& s, const Args& x) { return DeleteIn(s, s.texGfxSlots, &cScene::DeleteTexGfx, x.a); }},
    {"cParticle", [](cScene& s, const Args& x) { return DeleteIn(s, s.particleSlots, &cScene::DeleteParticle, x.a); }},
    {"cSkybox", [](cScene& s, const Args&) { return static_cast<int64_t>(s.DeleteSkybox()); }},
    {"cDeform", [](cScene& s, const Args& x) { return DeleteIn(s, s.deformSlots, &cScene::DeleteDeform, x.a); }},
    {"cFramer", [](cScene& s, const Args& x) { return DeleteIn(s, s.keyFramerSlots, &cScene::DeleteKeyframer, x.a); }},
    {"cRadio", [](cScene& s, const Args&) { return static_cast<int64_t>(s.DeleteRad()); }},
    {"all", [](cScene& s, const Args&) { return static_cast<int64_t>(s.CleanUp()); }},
};

// Parameters go straight to the scene methods, without the Slot test of the deletes, since an
// empty slot is no reason to refuse a creation. Any limits on the index are therefore the scene's
// to apply. The shadow and CSG rows also use b.
const Command kNews[] = {
    {"cFramer", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewKeyframer(Int(x.a))); }},
    {"cDeform", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewDeform(Int(x.a))); }},
    {"cParticle", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewParticle(Int(x.a))); }},
    {"cLight", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewLight(Int(x.a))); }},
    {"cFlare", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewFlare(Int(x.a))); }},
    {"cWater", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewWater(Int(x.a))); }},
    {"cBloom", [](cScene& s, const Args&) { return static_cast<int64_t>(s.NewBloom()); }},
    {"cGlow", [](cScene& s, const Args&) { return static_cast<int64_t>(s.NewGlow()); }},
    {"cBlur", [](cScene& s, const Args&) { return static_cast<int64_t>(s.NewBlur()); }},
    {"cShadow", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewShadow(Int(x.a), Int(x.b))); }},
    {"cCSG", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewCSG(Int(x.a), Int(x.b), true)); }},
    {"cFluide", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewFluide(Int(x.a))); }},
    {"cTexgfx", [](cScene& s, const Args& x) { return static_cast<int64_t>(s.NewTexGfx(Int(x.a))); }},
    {"cSkybox", [](cScene& s, const Args&) { return static_cast<int64_t>(s.NewSkybox()); }},
    {"cRad", [](cScene& s, const Args&) { return static_cast<int64_t>(s.NewRad()); }},
};

// The active flag of an element, 0 when there is none.
template <class T>
int64_t ActiveOf(const T* element)
{
    return element != nullptr && element->active ? 1 : 0;
}

template <class T, int N>
int64_t ActiveIn(T* const (&table)[N], float a)
{
    // An index outside the table, an empty slot and an inactive element give the same 0, so a
    // script cannot tell them apart.
    return ActiveOf(Slot(table, a));
}

// The axis is a template argument, so each instance is a plain function that fits a table row
// without a lambda. The fraction is lost: a position of 12.9 reports 12, and 0.4 reports 0, the
// same as no object.
template <float cVertex::*Axis>
int64_t ObjectPosition(cScene& s, const Args& x)
{
    const cObj* o = Slot(s.objSlots, x.a);
    return o != nullptr ? Int(o->position.*Axis) : 0;
}

template <float cVertex::*Axis>
int64_t ObjectAngle(cScene& s, const Args& x)
{
    const cObj* o = Slot(s.objSlots, x.a);
    return o != nullptr ? Int(o->angle.*Axis) : 0;
}

// The active rows answer 0 or 1, the position and angle rows a whole number. The camera position
// rows report cameraPos as stored, which is the negated eye position: an eye at x = -5 reads as 5.
// The keystate row compares parameter a with the last key code, so a key is tested by its number.
const Command kStatuses[] = {
    {"cFramer", [](cScene& s, const Args& x) { return ActiveIn(s.keyFramerSlots, x.a); }},
    {"cDeform", [](cScene& s, const Args& x) { return ActiveIn(s.deformSlots, x.a); }},
    {"cParticle", [](cScene& s, const Args& x) { return ActiveIn(s.particleSlots, x.a); }},
    {"cLight", [](cScene& s, const Args& x) { return ActiveIn(s.lightSlots, x.a); }},
    {"cFlare", [](cScene& s, const Args& x) { return ActiveIn(s.flareSlots, x.a); }},
    {"cWater", [](cScene& s, const Args& x) { return ActiveIn(s.waterSlots, x.a); }},
    {"cFluide", [](cScene& s, const Args& x) { return ActiveIn(s.fluidSlots, x.a); }},
    {"cBloom", [](cScene& s, const Args&) { return ActiveOf(s.bloomSlot); }},
    {"cGlow", [](cScene& s, const Args&) { return ActiveOf(s.glowSlot); }},
    {"cBlur", [](cScene& s, const Args&) { return ActiveOf(s.blurSlot); }},
    {"cShadow", [](cScene& s, const Args& x) { return ActiveIn(s.shadowSlots, x.a); }},
    {"cCSG", [](cScene& s, const Args& x) { return ActiveIn(s.csgSlots, x.a); }},
    {"cTextgfx", [](cScene& s, const Args& x) { return ActiveIn(s.texGfxSlots, x.a); }},
    {"cSkybox", [](cScene& s, const Args&) { return ActiveOf(s.skyboxSlot); }},
    {"cObject", [](cScene& s, const Args& x) { return ActiveIn(s.objSlots, x.a); }},
    {"cObjPX", ObjectPosition<&cVertex::x>},
    {"cObjPY", ObjectPosition<&cVertex::y>},
    {"cObjPZ", ObjectPosition<&cVertex::z>},
    {"cObjRX", ObjectAngle<&cVertex::x>},
    {"cObjRY", ObjectAngle<&cVertex::y>},
    {"cObjRZ", ObjectAngle<&cVertex::z>},
    {"cCamPX", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraPos.x)); }},
    {"cCamPY", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraPos.y)); }},
    {"cCamPZ", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraPos.z)); }},
    {"cCamRX", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraRot.x)); }},
    {"cCamRY", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraRot.y)); }},
    {"cCamRZ", [](cScene& s, const Args&) { return static_cast<int64_t>(Int(s.cameraRot.z)); }},
    {"keystate", [](cScene& s, const Args& x) { return static_cast<int64_t>(Int(x.a) == s.lastKeyCode ? 1 : 0); }},
    {"selection", [](cScene& s, const Args&) { return static_cast<int64_t>(s.Detect()); }},
};

}  // namespace

// The value and accepted are independent: deleting an empty slot gives 0 with accepted true, an
// unknown word gives 0 with accepted false.
int64_t ValueCommand(cScene& scene, int code, const Args& args, bool& accepted)
{
    switch (code) {
    case CMD_LOAD:
        return Load(scene, args, accepted);
    case CMD_DELETE:
        return FirstMatch(kDeletes, scene, args, accepted);
    case CMD_NEW:
        return FirstMatch(kNews, scene, args, accepted);
    case CMD_STATUS:
        return FirstMatch(kStatuses, scene, args, accepted);
    default:
        // Codes of the other commands, CMD_OBJECT for one, are refused here.
        accepted = false;
        return 0;
    }
}

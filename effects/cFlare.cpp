/*
 * Draws a flare as textured sprites, then optionally a glare and a chain of ghosts for each
 * sprite. Render chooses between one free sprite and one sprite for each placed emitter, and both
 * paths meet in DrawSprite. The members position and color.alpha carry the current sprite's state
 * from there into Draw and RenderFlare, so they must be set before either runs. Fading uses the
 * tick count passed down from Render, while the texture list runs on the scene's frame time. The
 * setters only store values that the next Render picks up.
 */
#include "effects/cFlare.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "effects/EffectGL.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

// Where a ghost takes its style from: the flare's filledGhosts, or a style of its own written there first.
enum GhostStyle : int8_t { kFlareStyle, kRing, kFilled };

// One ghost of a set. The flare's screen position is multiplied by axis: 1 lies on the sprite, 0
// at the view centre and negative values on the opposite side. The colour fields count only while
// flareColour is false.
struct Ghost {
    float axis, radius;
    bool flareColour;
    float red, green, blue;
    GhostStyle style;
};

// Fixed colours with kFlareStyle, so the filled flag given to SetReflect decides how these ghosts
// look.
constexpr Ghost kSet1[] = {
    {0.6f, 0.3f, false, 1, 0.3f, 0.3f, kFlareStyle},    {0.3f, 0.6f, false, 0.8f, 0.8f, 0.3f, kFlareStyle},
    {-0.1f, 0.4f, false, 0.3f, 1, 0.3f, kFlareStyle},   {-0.4f, 0.2f, false, 0.3f, 0.8f, 0.8f, kFlareStyle},
    {-0.7f, 0.5f, false, 0.3f, 0.3f, 1, kFlareStyle},   {-0.9f, 0.5f, false, 0.8f, 0.3f, 0.8f, kFlareStyle},
    {1.4f, 0.2f, false, 0.3f, 0.3f, 0.8f, kFlareStyle}, {1.8f, 0.4f, false, 0.3f, 0.3f, 0.8f, kFlareStyle},
};

constexpr Ghost kSet2[] = {
    {0.5f, 0.6f, false, 0.2f, 0.8f, 1, kFlareStyle},  {-0.1f, 0.3f, false, 0.2f, 0.8f, 1, kFlareStyle},
    {-0.5f, 0.3f, false, 0.2f, 0.8f, 1, kFlareStyle}, {-0.9f, 0.6f, false, 0.2f, 0.8f, 1, kFlareStyle},
    {1.2f, 0.3f, false, 0.2f, 0.8f, 1, kFlareStyle},  {1.4f, 0.6f, false, 0.2f, 0.8f, 1, kFlareStyle},
    {0.7f, 0.3f, false, 1, 1, 0.5f, kFlareStyle},     {-1.1f, 0.3f, false, 1, 1, 0.5f, kFlareStyle},
    {-1, 1, false, 1, 1, 0.4f, kFlareStyle},
};

// Every entry brings its own style, so the flag from SetReflect has no effect on this set, and
// DrawGhosts leaves filledGhosts false after it.
constexpr Ghost kSet3[] = {
    {-1, 0.6f, true, 0, 0, 0, kRing},   {-0.8f, 0.4f, true, 0, 0, 0, kRing}, {-0.6f, 0.6f, true, 0, 0, 0, kFilled},
    {0.4f, 0.6f, true, 0, 0, 0, kRing}, {0.2f, 0.8f, true, 0, 0, 0, kRing},  {0.3f, 0.6f, true, 0, 0, 0, kFilled},
    {1.2f, 0.4f, true, 0, 0, 0, kRing},
};

constexpr Ghost kSet4[] = {
    {0.7f, 0.2f, true, 0, 0, 0, kFlareStyle},  {0.4f, 0.4f, true, 0, 0, 0, kFlareStyle},
    {0.2f, 0.5f, true, 0, 0, 0, kFlareStyle},  {-0.2f, 0.3f, true, 0, 0, 0, kFlareStyle},
    {-0.6f, 0.4f, true, 0, 0, 0, kFlareStyle}, {-0.8f, 0.6f, true, 0, 0, 0, kFlareStyle},
    {-1.2f, 0.3f, true, 0, 0, 0, kFlareStyle},
};

constexpr Ghost kSet5[] = {
    {-1, 1, false, 0.4f, 0.4f, 0.6f, kRing},      {-0.6f, 0.5f, false, 0.3f, 0.5f, 0.2f, kRing},
    {-0.3f, 0.4f, false, 0, 0, 1, kFilled},       {-0.25f, 0.2f, false, 0.3f, 0.5f, 0.2f, kRing},
    {0, 0.4f, false, 0.7f, 0.5f, 0.2f, kRing},    {0.1f, 0.6f, false, 0.7f, 0.5f, 0.2f, kFilled},
    {0.2f, 0.1f, false, 0.7f, 0.5f, 0.2f, kRing}, {0.5f, 0.2f, false, 0.7f, 0.5f, 0.2f, kRing},
    {0.7f, 0.1f, false, 0.2f, 0.5f, 0.7f, kRing}, {1.7f, 0.3f, false, 0.4f, 0.4f, 0.6f, kRing},
};

// A set is drawn as its first run, then its second: set 0 is set 4 followed by set 1.
struct GhostSet {
    std::span<const Ghost> first, second;
};

// Indexed by ghostSet. DrawGhosts takes its upper bound from this table, so a new row is
// selectable without another change.
const GhostSet kGhostSets[] = {{kSet4, kSet1}, {kSet1, {}}, {kSet2, {}}, {kSet3, {}}, {kSet4, {}}, {kSet5, {}}};

}  // namespace

// The first deadlines lie 10 ahead, equal to the defaults of changeSpeed and fadeSpeed. Occlusion
// testing is chosen only where the scene enables it, a rule SetParms and SetDepthTest keep as
// well.
cFlare::cFlare(cScene* scene)
    : ownerScene(scene),
      nextTexChange(scene->frameTime + 10),
      nextFade(scene->frameTime + 10),
      testType(scene->flareOcclusionEnabled ? test_occlusion : test_depth)
{
}

int cFlare::Render()
{
    if (!active) return 0;
    const bool freeFlare = objIndex == -1;
    // Only a free flare is culled by its position here; a flare on an object has no valid position
    // until its emitters are placed.
    if (freeFlare && testType != test_none && !ownerScene->FOV_PointTest(position)) return 0;
    const test_type kept = testType;
    // Reflection passes swap occlusion for the plain depth test, so Alpha returns 1 and the fade
    // levels stay untouched. The swap lasts for this draw only, and kept puts the chosen mode
    // back.
    if (ownerScene->reflectionPass && testType == test_occlusion) testType = test_depth;
    const int64_t now = GetTickCount();
    AdvanceTexList();
    if (testType != test_depth) glDisable(GL_DEPTH_TEST);
    effect::BindHandle(*ownerScene, CurrentTexture());
    if (freeFlare)
        RenderFree(now);
    else
        RenderOnObject(now);
    testType = kept;
    glEnable(GL_DEPTH_TEST);
    return 1;
}

void cFlare::RenderOnObject(int64_t now)
{
    cObj* host = emitter::Host(*ownerScene, objIndex);
    if (!host) return;
    host->PushPosition();
    cVertex right, up;
    emitter::BillboardAxes(size, right, up);
    // Shared by all emitters of this draw. The first one to find the interval over restarts it,
    // and the flag then lets the later ones take the same step; without it only one emitter would
    // fade per interval.
    bool stepDue = false;
    const int count = std::clamp<int>(emitterCount, 0, MAX_EMITTERS);
    for (int i = 0; i < count; ++i) {
        // Place writes the emitter's point into position, which the visibility test, the sprite
        // and the ghosts then read. An emitter that can't be placed is skipped without ending the
        // loop, so PopPosition still balances the push.
        if (!emitter::Place(*ownerScene, objIndex, emitters[i], emitterOffsets[i], position)) continue;
        DrawSprite(right, up, Alpha(i, now, stepDue));
    }
    host->PopPosition();
}

void cFlare::RenderFree(int64_t now)
{
    cVertex right, up;
    emitter::BillboardAxes(size, right, up);
    bool stepDue = false;
    DrawSprite(right, up, Alpha(0, now, stepDue));
}

void cFlare::DrawSprite(const cVertex& right, const cVertex& up, float a)
{
    // A fully faded sprite draws neither quad nor ghosts and doesn't advance the spin.
    if (a == 0) return;
    // Stored in the member because RenderFlare scales the glare and ghosts by color.alpha.
    color.alpha = a;
    glColor4f(color.red, color.green, color.blue, color.alpha);
    Draw(right, up);
    if (ghostIntensity == 0) return;
    RenderFlare();
    // The glare pass turns the depth test back on; the following emitters keep this call's setting.
    if (testType != test_depth) glDisable(GL_DEPTH_TEST);
}

float cFlare::Alpha(int i, int64_t now, bool& stepDue)
{
    if (testType != test_occlusion) return 1;
    const bool visible = ownerScene->RayToPixel(position) != 0;
    if (TakeFadeStep(now)) stepDue = true;
    return FadeAlpha(fade[i], visible, stepDue);
}

// The deadline itself doesn't count as past: with nextFade 1000 and fadeSpeed 10, a call at 1000
// returns false, and one at 1001 returns true and sets 1011.
bool cFlare::TakeFadeStep(int64_t now)
{
    if (now <= nextFade) return false;
    nextFade = now + fadeSpeed;
    return true;
}

// The level may overshoot 255 by part of a step. With the default step of 25 it climbs from 0 to
// 275 in 11 steps, an alpha of about 1.08, and the same 11 steps bring it back to exactly 0, the
// value at which DrawSprite skips the sprite.
float cFlare::FadeAlpha(int16_t& level, bool visible, bool stepDue) const
{
    if (stepDue) {
        if (visible && level <= 254)
            level = static_cast<int16_t>(level + fadeStep);
        else if (!visible && level > 0)
            level = static_cast<int16_t>(level - fadeStep);
    }
    return static_cast<float>(level) / 255.0f;
}

void cFlare::AdvanceTexList()
{
    const int64_t now = ownerScene->frameTime;
    if (changeSpeed == 0 || now <= nextTexChange) return;
    ++currentTex;
    // With texCount 0 this also returns to entry 0, so a single texture set by name stays shown.
    if (currentTex >= texCount) currentTex = 0;
    nextTexChange = now + changeSpeed;
}

int cFlare::CurrentTexture() const
{
    return currentTex >= 0 && currentTex < MAX_EMITTERS ? textures[currentTex] : -1;
}

void cFlare::Draw(cVertex right, cVertex up)
{
    const cVertex& p = position;
    glPushMatrix();
    // The corners below already contain the position, so the sprite is moved to the origin, turned
    // and moved back. Without the pair of translations it would circle the origin instead of
    // spinning in place.
    glTranslatef(p.x, p.y, p.z);
    // Advances per sprite, not per frame: three visible emitters turn the angle by three times
    // spinSpeed in one Render.
    spinAngle += spinSpeed;
    glRotatef(spinAngle, 0, 0, 1);
    glTranslatef(-p.x, -p.y, -p.z);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(p.x - right.x + up.x, p.y - right.y + up.y, p.z - right.z + up.z);
    glTexCoord2f(1, 0);
    glVertex3f(p.x + right.x + up.x, p.y + right.y + up.y, p.z + right.z + up.z);
    glTexCoord2f(1, 1);
    glVertex3f(p.x + right.x - up.x, p.y + right.y - up.y, p.z + right.z - up.z);
    glTexCoord2f(0, 1);
    glVertex3f(p.x - right.x - up.x, p.y - right.y - up.y, p.z - right.z - up.z);
    glEnd();
    ownerScene->triangleCount += 2;
    glPopMatrix();
}

void cFlare::RenderFlare()
{
    if (ownerScene->reflectionPass) return;
    GLdouble modelview[16], projection[16];
    // Read before ScreenMatrices is set up, since the projection of position needs the matrices
    // the sprite was drawn with.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const int32_t* viewport = ownerScene->viewportRect;
    GLdouble wx, wy, wz;
    if (!gluProject(position.x, position.y, position.z, modelview, projection, viewport, &wx, &wy, &wz)) return;
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    // Window coordinates become -1 to 1 across the viewport: in one 800 wide starting at 0, a wx
    // of 600 gives 0.5.
    const float x = static_cast<float>((wx - viewport[0]) / viewport[2] * 2 - 1);
    const float y = static_cast<float>((wy - viewport[1]) / viewport[3] * 2 - 1);
    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Ghosts fade between centre and rim colours, which flat shading would reduce to one colour
    // per triangle.
    glShadeModel(GL_SMOOTH);
    {
        effect::ScreenMatrices screen;
        // Strength falls with distance from the view centre: the factor is 1.2 in the middle and
        // 0.2 at the midpoint of an edge.
        const float intensity = (1.2f - std::sqrt(x * x + y * y)) * color.alpha * ghostIntensity;
        if (glare != 0) {
            glColor4f(color.red, color.green, color.blue, glare * intensity);
            effect::DrawViewQuad();
        }
        DrawGhosts(x, y, intensity);
    }
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // The next emitter's sprite relies on this binding, as Render binds the texture only once.
    effect::BindHandle(*ownerScene, CurrentTexture());
}

void cFlare::DrawGhosts(float x, float y, float intensity)
{
    if (ghostSet < 0 || ghostSet >= static_cast<int>(std::size(kGhostSets))) return;
    const GhostSet& set = kGhostSets[ghostSet];
    bool styleWritten = false;
    for (std::span<const Ghost> run : {set.first, set.second})
        for (const Ghost& g : run) {
            if (g.style != kFlareStyle) {
                // MakeFlare reads the style from this member, so it has to be written before the
                // call.
                filledGhosts = g.style == kFilled;
                styleWritten = true;
            }
            if (g.flareColour)
                MakeFlare(x, y, g.axis, g.radius, color.red, color.green, color.blue, intensity);
            else
                MakeFlare(x, y, g.axis, g.radius, g.red, g.green, g.blue, intensity);
        }
    if (styleWritten) filledGhosts = false;
}

// With x 0.5 and axis -0.4 the centre lands at -0.2. Intensity scales both radius and alpha, so a
// weak flare has smaller as well as fainter ghosts. A filled ghost is coloured at the centre and
// fades to the rim; a ring is the reverse.
void cFlare::MakeFlare(float x, float y, float axis, float radius, float red, float green, float blue, float intensity)
{
    const float cx = x * axis;
    const float cy = y * axis;
    const float reach = radius * intensity;
    const float alpha = 0.5f * intensity;
    glBegin(GL_TRIANGLE_FAN);
    if (filledGhosts)
        glColor4f(red, green, blue, alpha);
    else
        glColor4f(0, 0, 0, 0);
    glVertex2f(cx, cy);
    if (filledGhosts)
        glColor4f(0, 0, 0, 0);
    else
        glColor4f(red, green, blue, alpha);
    ForEachRimAngle(ghostSides, [&](float t) { glVertex2f(cx + std::sin(t) * reach, cy + std::cos(t) * reach); });
    glEnd();
}

int cFlare::AddEmitter(int obj, int sub, int vertex, float x, float y, float z)
{
    if (emitterCount >= MAX_EMITTERS) return 0;
    // One index serves all emitters, so adding one for another object moves the earlier ones there
    // too.
    objIndex = obj;
    return emitter::Append(emitters, emitterOffsets, emitterCount, MAX_EMITTERS, sub, vertex, {x, y, z});
}

bool cFlare::SetOffset(int index, int16_t x, int16_t y, int16_t z)
{
    return emitter::SetOffset(emitterOffsets, index, x, y, z);
}

bool cFlare::AddTexChanger(int16_t interval, const char* name)
{
    if (texCount < 0 || texCount >= MAX_EMITTERS) return false;
    // There is one interval for the whole list, so the latest call decides it.
    changeSpeed = interval;
    textures[texCount++] = static_cast<int16_t>(ownerScene->LoadTexture(name, GL_CLAMP, false));
    return true;
}

// Sets the time between fade steps but leaves fadeStep alone, unlike SetSpeed.
void cFlare::SetParms(float r, float g, float b, float a, float halfSide, test_type mode, int16_t fadeInterval)
{
    color = {r, g, b, a};
    size = halfSide;
    testType = mode;
    fadeSpeed = fadeInterval;
    if (testType >= test_occlusion && !ownerScene->flareOcclusionEnabled) testType = test_depth;
}

void cFlare::SetActive(bool on)
{
    active = on;
}

void cFlare::SetSet(int set)
{
    ghostSet = static_cast<int16_t>(set);
}

void cFlare::SetDepthTest(int mode)
{
    // A value outside the three modes keeps the current one.
    if (mode >= test_none && mode <= test_occlusion) testType = static_cast<test_type>(mode);
    if (testType == test_occlusion && !ownerScene->flareOcclusionEnabled) testType = test_depth;
}

void cFlare::SetPosition(float x, float y, float z)
{
    // The z passed in is negated, so 5 is stored as -5; code writing position directly must use
    // the stored sign.
    position = {x, y, -z};
}

// Fills entry 0 without raising texCount, so the first texture appended to an empty list replaces
// it.
void cFlare::SetTexture(const char* name)
{
    textures[0] = static_cast<int16_t>(ownerScene->LoadTexture(name, GL_CLAMP, false));
}

// Appends to the list, unlike the overload taking a name, and restarts the cycle at entry 0.
void cFlare::SetTexture(int handle)
{
    if (texCount < 0 || texCount >= MAX_EMITTERS) return;
    textures[texCount++] = static_cast<int16_t>(handle);
    currentTex = 0;
}

void cFlare::SetChangeSpeed(int interval)
{
    changeSpeed = static_cast<int16_t>(interval);
}

void cFlare::SetSpeed(int16_t interval)
{
    fadeSpeed = interval;
    // Integer division: 10 gives a step of 25, and 100 gives 2, which needs 128 steps for a full
    // fade.
    fadeStep = static_cast<int16_t>(interval > 0 ? 255 / interval : 255);
}

void cFlare::SetColor(float r, float g, float b, float a)
{
    color = {r, g, b, a};
}

void cFlare::SetColor(const cColor& c)
{
    color = c;
}

void cFlare::SetSize(float halfSide)
{
    size = halfSide;
}

void cFlare::SetReflect(float ghosts, float glareStrength, int16_t sides, bool filled)
{
    // At 0 DrawSprite skips RenderFlare altogether, so the glare disappears along with the ghosts.
    ghostIntensity = ghosts;
    glare = glareStrength;
    ghostSides = std::max<int16_t>(sides, 1);
    filledGhosts = filled;
}

void cFlare::SetRotation(float degreesPerSprite)
{
    spinSpeed = degreesPerSprite;
}

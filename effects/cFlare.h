// A lens flare: a spinning camera-facing sprite at a point or at the emitters on an object, with an
// optional full-view glare and a row of ghosts through the view centre, and three kinds of depth handling.
#pragma once

#include <cstdint>

#include "effects/EmitterRef.h"
#include "engine/types.h"

class cScene;

enum test_type { test_none = 0, test_depth = 1, test_occlusion = 2 };

class cFlare {
public:
    explicit cFlare(cScene* scene);
    cFlare(const cFlare&) = delete;
    cFlare& operator=(const cFlare&) = delete;

    // Draws once: 1 when handled (also when the carrying object is hidden or gone), 0 when skipped.
    int Render();
    // One sprite quad at position, spun by spinSpeed.
    void Draw(cVertex right, cVertex up);
    // The glare and the ghosts of the sprite at position (none in reflection passes).
    void RenderFlare();
    // One ghost fan centred at (x, y) x axis in normalised device units.
    void MakeFlare(float x, float y, float axis, float radius, float red, float green, float blue, float intensity);
    // 0 when 999 emitters are set; else the new emitterCount. The flare moves to the object.
    int AddEmitter(int obj, int sub, int vertex, float x, float y, float z);
    bool SetOffset(int index, int16_t x, int16_t y, int16_t z);
    // Appends a texture to the list and sets its interval; false when the list is full.
    bool AddTexChanger(int16_t interval, const char* name);
    void SetParms(float r, float g, float b, float a, float halfSide, test_type mode, int16_t fadeInterval);

    void SetActive(bool on);
    void SetSet(int set);
    void SetDepthTest(int mode);
    void SetPosition(float x, float y, float z);
    void SetTexture(const char* name);
    void SetTexture(int handle);
    void SetChangeSpeed(int interval);
    // fadeStep = 255 / interval; an interval of 0 or below fades in one step.
    void SetSpeed(int16_t interval);
    void SetColor(float r, float g, float b, float a);
    void SetColor(const cColor& c);
    void SetSize(float halfSide);
    // Ghosts have at least one side: the rim's angle must reach a full turn.
    void SetReflect(float ghosts, float glareStrength, int16_t sides, bool filled);
    void SetRotation(float degreesPerSprite);

    // The pieces of a draw that need no GL.
    // Texture list: past nextTexChange on the scene clock, the next entry (wrapping to the first).
    void AdvanceTexList();
    // Past nextFade on the clock given: the next fade interval starts and true is returned.
    bool TakeFadeStep(int64_t now);
    // Moves a fade level when a step is due (up while visible and at most 254, down while above 0)
    // and returns its alpha, level / 255.
    float FadeAlpha(int16_t& level, bool visible, bool stepDue) const;
    // Visits the rim angles of a ghost: 0, s, 2s, ... while below a full turn, s = 2 pi / sides, in single
    // precision (6 sides give 7 angles and close the hexagon; 5 give 5 and leave the last sector open).
    template <class Visit>
    static void ForEachRimAngle(int sides, Visit&& visit)
    {
        constexpr float kFullTurn = 6.2831855f;
        if (sides < 1) return;
        const float step = kFullTurn / static_cast<float>(sides);
        for (float t = 0; t < kFullTurn; t += step) visit(t);
    }

    cVertex position{};
    bool active = false;
    cScene* ownerScene;
    cColor color = {1, 1, 1, 1};
    float size = 0;
    float ghostIntensity = 0;
    int16_t ghostSet = 0;
    int32_t objIndex = -1;
    int16_t textures[MAX_EMITTERS] = {};
    int16_t texCount = 0;
    EmitterRef emitters[MAX_EMITTERS] = {};
    int16_t emitterCount = 0;
    int64_t nextTexChange;
    int16_t changeSpeed = 10;
    int64_t nextFade;
    int16_t fadeSpeed = 10;
    int16_t currentTex = 0;
    float glare = 1;
    bool filledGhosts = false;
    int16_t ghostSides = 6;
    int16_t fade[MAX_EMITTERS] = {};
    int16_t fadeStep = 25;
    cVertex emitterOffsets[MAX_EMITTERS] = {};
    test_type testType;
    float spinSpeed = 0;
    float spinAngle = 0;

private:
    // The handle of the texture shown; -1 (no texture) when currentTex lies outside the list's storage.
    int CurrentTexture() const;
    // The sprite's alpha for fade level slot i: 1 unless occlusion-tested.
    float Alpha(int i, int64_t now, bool& stepDue);
    // The sprite at position with alpha a, and its glare and ghosts.
    void DrawSprite(const cVertex& right, const cVertex& up, float a);
    void RenderOnObject(int64_t now);
    void RenderFree(int64_t now);
    void DrawGhosts(float x, float y, float intensity);
};

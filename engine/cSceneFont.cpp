// The scene's bitmap font: the font texture, its glyph and kerning tables, and text drawn as quads.
#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "engine/FontFile.h"
#include "engine/FontLayout.h"
#include "engine/ScreenLayer.h"
#include "engine/cScene.h"
#include "engine/util.h"

namespace {

// The font entry of the texture table, or null when fontSlot addresses no texture.
const TexSlot* FontTexture(const cScene& scene)
{
    return scene.ValidTexture(scene.fontSlot) ? &scene.texSlots[scene.fontSlot] : nullptr;
}

template <class Record>
Record* CopyTable(const std::vector<Record>& records)
{
    if (records.empty()) return nullptr;
    Record* table = new Record[records.size()];
    std::copy(records.begin(), records.end(), table);
    return table;
}

// The glyph file "<name>.fnt" of the data folder replaces the tables; a missing or unreadable file leaves them.
void ReadGlyphFile(cScene& scene, const char* name)
{
    char file[SCENE_PATH_SIZE];
    char path[SCENE_PATH_SIZE];
    if (!util_FormatPath(file, sizeof file, "%s.%s", name, "fnt")) return;
    if (!util_ResolveResource(path, sizeof path, scene.dataFolder, file)) return;
    FontTables tables;
    if (!fontfile::Read(path, tables)) return;
    scene.DeleteFontMetric();
    scene.fontGlyphs = CopyTable(tables.glyphs);
    scene.glyphCount = static_cast<int32_t>(tables.glyphs.size());
    scene.fontKerning = CopyTable(tables.kerning);
    scene.kerningCount = static_cast<int32_t>(tables.kerning.size());
}

void EmitQuad(const GlyphQuad& q, int depth)
{
    glTexCoord2f(q.sLeft, q.tTop);
    glVertex3i(q.left, q.top, depth);
    glTexCoord2f(q.sRight, q.tTop);
    glVertex3i(q.right, q.top, depth);
    glTexCoord2f(q.sRight, q.tBottom);
    glVertex3i(q.right, q.bottom, depth);
    glTexCoord2f(q.sLeft, q.tBottom);
    glVertex3i(q.left, q.bottom, depth);
}

}  // namespace

void cScene::LoadFont(const char* name)
{
    const bool wasRunning = renderRunning;
    renderRunning = false;
    // The old font goes with its texture entry; tables left without one stay until a glyph file replaces them.
    if (FontTexture(*this)) {
        FreeTexture(fontSlot);
        DeleteFontMetric();
    }
    fontSlot = name ? LoadTexture(name, GL_CLAMP_TO_EDGE, false) : 0;
    if (name) ReadGlyphFile(*this, name);
    renderRunning = wasRunning;
}

void cScene::DeleteFontMetric()
{
    delete[] fontGlyphs;
    fontGlyphs = nullptr;
    delete[] fontKerning;
    fontKerning = nullptr;
}

void cScene::DrawChars(float x, float y, float z, float scaleX, float scaleY, const char* text, float r, float g,
                       float b, float a)
{
    if (!fontGlyphs) return;
    const TexSlot* texture = FontTexture(*this);
    const FontMetrics font{fontGlyphs,
                           glyphCount,
                           fontKerning,
                           kerningCount,
                           texture ? texture->texWidth : 0,
                           texture ? texture->texHeight : 0};
    // Text is drawn every frame: the quads reuse one buffer, which only grows.
    static std::vector<GlyphQuad> quads;
    quads.clear();
    fontlayout::Layout(font, text, quads);

    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, texture ? texture->texId : 0);
    glColor4f(r, g, b, a);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glTranslatef(x, y, z);
    glScalef(scaleX, scaleY, 1);
    const int depth = util_FloatToInt(z);
    glBegin(GL_QUADS);
    for (const GlyphQuad& q : quads) EmitQuad(q, depth);
    glEnd();
    glPopMatrix();
    triangleCount += static_cast<int32_t>(2 * quads.size());
}

void cScene::Draw2DChars(float x, float y, float z, float scale, const char* text, float r, float g, float b, float a)
{
    ScreenLayer layer(viewWidth, viewHeight);
    DrawChars(x, y, z, scale, scale, text, r, g, b, a);
}

void cScene::Draw3DChars(float x, float y, float z, float scale, const char* text, float r, float g, float b, float a)
{
    glRotatef(180, 1, 0, 0);
    DrawChars(x, y, z, scale, scale, text, r, g, b, a);
}

void cScene::DrawChars(float x, float y, const char* text, const cColor& color)
{
    DrawChars(x, y, -1, 12, 10, text, color.red, color.green, color.blue, color.alpha);
}

void cScene::DrawChars(cVertex position, const char* text, const cColor& color)
{
    DrawChars(position.x, position.y, position.z, 12, 10, text, color.red, color.green, color.blue, color.alpha);
}

/*
 * Projects world points to window pixels and reads the colour shown there. The modelview matrix
 * and viewport come from the scene, but the projection comes from GL, so the scene's context must
 * be current with its projection still loaded.
 */
#include "tests/support/ScenePixels.h"

#include <GL/glu.h>

#include "engine/cScene.h"

std::string Str(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool ProjectToPixel(const cScene& scene, const cVertex& world, int& x, int& y)
{
    GLdouble modelview[16], projection[16];
    GLfloat current[16];
    glGetFloatv(GL_PROJECTION_MATRIX, current);
    // gluProject takes double matrices, so both float ones are widened.
    for (int i = 0; i < 16; ++i) {
        modelview[i] = scene.modelviewMatrix[i];
        projection[i] = current[i];
    }
    const GLint* viewport = scene.viewportRect;
    GLdouble wx = 0, wy = 0, wz = 0;
    if (!gluProject(world.x, world.y, world.z, modelview, projection, viewport, &wx, &wy, &wz)) return false;
    x = static_cast<int>(wx);
    y = static_cast<int>(wy);
    // The far edges are exclusive: a viewport 64 wide from 0 accepts x from 0 to 63.
    return x >= viewport[0] && x < viewport[0] + viewport[2] && y >= viewport[1] && y < viewport[1] + viewport[3];
}

Rgb ShownAt(GLTestContext& gl, const cScene& scene, const cVertex& world)
{
    int x = 0, y = 0;
    if (!ProjectToPixel(scene, world, x, y)) {
        ADD_FAILURE() << "world point (" << world.x << ", " << world.y << ", " << world.z << ") is not in view";
        // No real channel is negative, so this cannot match an expected colour.
        return {-1, -1, -1};
    }
    const std::vector<uint8_t> px = gl.ReadPixels(x, y, 1, 1, GL_FRONT);
    return {px[0], px[1], px[2]};
}

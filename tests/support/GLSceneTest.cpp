/*
 * Keeps one scene per test on the offscreen context, made after the context and destroyed before
 * it.
 */
#include "tests/support/GLSceneTest.h"

GLSceneTest::GLSceneTest(const char* tag, int width, int height) : GLTest(width, height), bundle(tag)
{
}

void GLSceneTest::SetUp()
{
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    NewScene();
}

void GLSceneTest::TearDown()
{
    scene.reset();
    GLTest::TearDown();
}

void GLSceneTest::NewScene(GLContext* context)
{
    // Frees the old scene first, so its destructor has run before the new one is built.
    scene.reset();
    scene = std::make_unique<cScene>(nullptr, context ? context : gl->context(), bundle.App().c_str());
    scene->viewWidth = static_cast<int16_t>(gl->width());
    scene->viewHeight = static_cast<int16_t>(gl->height());
}

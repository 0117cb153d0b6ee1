// Base fixture for tests of a scene on an offscreen GL context, over a temporary bundle.
#pragma once

#include <memory>

#include "engine/cScene.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempBundle.h"

// SetUp makes the scene, its view the context's size; TearDown destroys it before the context.
// A derived SetUp must call GLSceneTest::SetUp() and return when HasFatalFailure().
class GLSceneTest : public GLTest {
protected:
    explicit GLSceneTest(const char* tag, int width = 64, int height = 64);
    void SetUp() override;
    void TearDown() override;

    // A new scene in place of the current one, on the same bundle and on the test's context, or on
    // the one given (which must outlive the scene).
    void NewScene(GLContext* context = nullptr);

    TempBundle bundle;
    std::unique_ptr<cScene> scene;
};

// Base fixture for tests of a scene without OpenGL, its clock at a fixed start, optionally with an xz grid.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/cScene.h"
#include "tests/support/XzGrid.h"

struct cSubObj;

class HeadlessSceneTest : public ::testing::Test {
protected:
    static constexpr int64_t kStart = 100000;

    // A fresh scene (the previous one destroyed), frameTime at kStart.
    void SetUp() override;
    // The fresh scene with a grid of that spec in gridSlot; a derived SetUp returns when HasFatalFailure().
    void SetUpWithGrid(const XzGridSpec& spec);

    // Sub-object 0 of the object in slot (-1: gridSlot).
    cSubObj& Grid(int slot = -1);

    std::unique_ptr<cScene> scene;
    int gridSlot = -1;
};

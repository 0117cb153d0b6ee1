// What the model-reader fuzz targets share: one scene without an OpenGL context on a data folder in
// memory-backed storage, kept for the whole run and removed when the fuzzer exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/cScene.h"
#include "tests/support/TempBundle.h"

class FuzzModel {
public:
    // The target's one model scene, made on the first call with tag naming its folder.
    static FuzzModel& Get(const char* tag)
    {
        static FuzzModel model(tag);
        return model;
    }

    cScene* Scene() const { return scene.get(); }
    std::string Path(const std::string& name) const { return bundle.Data(name); }

    // Writes the input as name in the data folder: its path, or "" when it could not be written whole.
    std::string Input(const std::string& name, const uint8_t* bytes, size_t size) const
    {
        const bool written = bundle.Write(name, std::string_view(reinterpret_cast<const char*>(bytes), size));
        return written ? Path(name) : "";
    }

private:
    explicit FuzzModel(const char* tag)
        : bundle(tag, "T", "/dev/shm"), scene(std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()))
    {
    }

    TempBundle bundle;
    std::unique_ptr<cScene> scene;  // declared after the bundle, so gone before its folder is removed
};

// A failed property stops the fuzzer where it failed.
inline void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

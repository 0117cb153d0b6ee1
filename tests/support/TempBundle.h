// Whole-file reads and writes, and temporary folders removed with everything in them, for tests and
// fuzz targets alike (nothing here needs GoogleTest).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes bytes as the whole file; false when they could not all be written.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh folder "<base>/vorasta-<tag>-XXXXXX", base being the system's temporary folder unless given.
// Throws when it cannot be made, which fails the test that wanted it.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag, const std::string& base = "");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder without a final slash.
    const std::string& Root() const { return root; }
    // The folder with a final slash, for calls that take a folder to put names after.
    const std::string& Folder() const { return prefix; }
    std::string Path(const std::string& name) const { return prefix + name; }

    // Writes text or bytes as the file name in the folder, as WriteFile does.
    template <class Bytes>
    bool Write(const std::string& name, const Bytes& bytes) const
    {
        return WriteFile(Path(name), bytes);
    }

private:
    std::string root;
    std::string prefix;
};

// A bundle "<temporary folder>/<appName>.app" whose data folder "Contents/Resources/" exists.
class TempBundle {
public:
    explicit TempBundle(const std::string& tag, const std::string& appName = "T", const std::string& base = "");

    // The temporary folder that holds the bundle.
    const std::string& Root() const { return folder.Root(); }
    // The bundle folder, as a scene is given it.
    const std::string& App() const { return app; }
    // The data folder, with a final slash as the scene's dataFolder has it.
    const std::string& Data() const { return data; }
    std::string Data(const std::string& name) const { return data + name; }

    // Writes text or bytes as the file name in the data folder, as WriteFile does.
    template <class Bytes>
    bool Write(const std::string& name, const Bytes& bytes) const
    {
        return WriteFile(Data(name), bytes);
    }

    // Removes everything from the data folder, leaving it empty.
    void Clear() const;

private:
    TempFolder folder;
    std::string app;
    std::string data;
};

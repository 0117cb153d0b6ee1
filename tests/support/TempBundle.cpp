/*
 * Reads and writes whole files and gives tests a folder of their own that disappears with its
 * owner. TempBundle builds an application folder layout inside a TempFolder, whose destructor
 * removes it all.
 */
#include "tests/support/TempBundle.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails only then is still seen by fail().
    out.close();
    return !out.fail();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TempFolder::TempFolder(const std::string& tag, const std::string& base)
{
    std::string pattern = (base.empty() ? fs::temp_directory_path().string() : base) + "/vorasta-" + tag + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    root = pattern;
    prefix = root + "/";
}

TempFolder::~TempFolder()
{
    // The overload taking an error code reports failure without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Members are initialised in declaration order: app needs folder, and data needs app.
TempBundle::TempBundle(const std::string& tag, const std::string& appName, const std::string& base)
    : folder(tag, base), app(folder.Path(appName + ".app")), data(app + "/Contents/Resources/")
{
    fs::create_directories(data);
}

void TempBundle::Clear() const
{
    fs::remove_all(data);
    fs::create_directories(data);
}

#include "platform/BundlePath.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view kBundleTail = "/Contents/MacOS";

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The folder part of an absolute path, "/" for a file at the root.
std::string_view Folder(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// <X> when folder is <X>/Contents/MacOS, whatever X is called (a copied bundle need not end in ".app"),
// else folder itself.
std::string_view Bundle(std::string_view folder)
{
    if (!EndsWith(folder, kBundleTail)) return folder;
    const std::string_view bundle = folder.substr(0, folder.size() - kBundleTail.size());
    return bundle.empty() ? folder.substr(0, 1) : bundle;
}

bool CopyOut(std::string_view text, char* out, size_t cap)
{
    if (text.size() >= cap) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace

bool platform_BundleFromExe(const char* exePath, char* out, size_t cap)
{
    if (!exePath || !out || cap == 0 || exePath[0] != '/') return false;
    return CopyOut(Bundle(Folder(exePath)), out, cap);
}

bool platform_BundlePath(char* out, size_t cap)
{
    char exe[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof exe) return false;
    exe[length] = '\0';
    return platform_BundleFromExe(exe, out, cap);
}

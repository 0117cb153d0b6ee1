// The application bundle's folder, found from the executable's own path.
#pragma once

#include <cstddef>

// The running executable's bundle; false when it cannot be found or does not fit in cap bytes.
bool platform_BundlePath(char* out, size_t cap);

// For an executable <X>/Contents/MacOS/<name> the bundle is <X> whatever its name, otherwise the
// executable's folder. exePath must be absolute; false when it is not or the result does not fit.
bool platform_BundleFromExe(const char* exePath, char* out, size_t cap);

// The application bundle's folder, found from the executable's own path.
#pragma once

#include <cstddef>

// The running executable's bundle; false when it cannot be found or does not fit in cap bytes.
bool platform_BundlePath(char* out, size_t cap);

// For an executable <X>.app/Contents/MacOS/<name> the bundle is <X>.app, otherwise the
// executable's folder. exePath must be absolute; false when it is not or the result does not fit.
bool platform_BundleFromExe(const char* exePath, char* out, size_t cap);

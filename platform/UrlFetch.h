// Downloads the body of an http, https or file URL into memory, bounded in time and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// False for a refused scheme, a transfer error, an HTTP error status or a body above maxBytes.
bool UrlFetch(const char* url, size_t maxBytes, std::vector<uint8_t>& body);

/*
 * Runs one blocking libcurl transfer per call and gathers the body in the caller's vector.
 * UrlFetch sets libcurl up once, makes a fresh handle and has Configure tie it to a Download on
 * UrlFetch's own stack. During curl_easy_perform libcurl hands the data to Append piece by piece.
 * A failed call leaves body empty, so a partial download is not mistaken for a whole one.
 */
#include "platform/UrlFetch.h"

#include <curl/curl.h>

#include <mutex>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;

struct Download {
    std::vector<uint8_t>* body;
    size_t maxBytes;
};

size_t Append(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    // The body starts empty and stays within maxBytes, so the subtraction below cannot wrap. With
    // a cap of 100 and 90 bytes held, a piece of 11 is refused and one of 10 still fits.
    size_t bytes = size * count;
    // A body that grows past the cap ends the transfer: returning less than given aborts it.
    if (bytes > download->maxBytes - download->body->size()) return 0;
    download->body->insert(download->body->end(), data, data + bytes);
    return bytes;
}

// curl_global_init is not thread-safe, so it runs once for the process.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Configure(CURL* curl, const char* url, Download& download)
{
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A remote server must not redirect into the local file system.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Stops early when the size is announced; Append catches bodies of unknown length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
}

}  // namespace

bool UrlFetch(const char* url, size_t maxBytes, std::vector<uint8_t>& body)
{
    body.clear();
    if (url == nullptr || *url == '\0') return false;
    InitCurl();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    Download download{&body, maxBytes};
    Configure(curl, url, download);
    bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    if (!ok) body.clear();
    return ok;
}

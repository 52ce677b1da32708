/*
 * Reads a URL's content into one malloc'd buffer with a NUL after it, choosing among three
 * readers: a "data:" URL is decoded from the text itself, a URL with a POSIX path is read as a
 * local file, and anything else goes to libcurl with one GET. ZelUrl_fetchNormalized makes that
 * choice and caps the size at the smaller of the caller's maximum and the shared limits. The
 * limits are one process-wide value behind a mutex; each remote fetch copies them once at its
 * start. Remote bodies grow in a DownloadBuffer through the write callback, which enforces the
 * byte cap during the transfer.
 */
#include "library/ZelUrlFetch.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "floor/ZelModule.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelCurlLibrary.h"
#include "platform/files/ZelLocalFile.h"
#include "type/ZelBase64.h"
#include "type/ZelUrl.h"

ZEL_MODULE(ZelUrlFetch,
           "{\"title\":\"ZelUrlFetch\",\"dependencies\":[\"ZelBase64\",\"ZelText\",\"ZelUrl\",\"curl\",\"crypto\","
           "\"ssl\",\"z\"]}")

// The product's web address, sent in the user agent of remote fetches.
#ifndef ZEL_PRODUCT_WEB_ADDRESS
#define ZEL_PRODUCT_WEB_ADDRESS "https://dome-calibrator.invalid"
#endif

/// Logs a failure of a fetch under the interface's name, wherever in the module it arises.
#define ZelFetchLog(...) ZelLog(ZelLog_moduleName, __FILE__, __LINE__, "ZelUrl_fetch", __VA_ARGS__)

namespace {

// 4294967294: the largest count that fits the 32-bit dataLength; setLimits clamps maximumBytes to
// it, so every later cast to uint32_t is in range.
constexpr uint64_t largestLength = UINT32_MAX - 1ull;  // lengths are 32-bit, and a NUL follows

std::mutex limitsMutex;
// Field order matches ZelUrlFetchLimits: connect 30 s, 1024 B/s for 30 s, 600 s in all, 10
// redirects, 536870912 bytes. Read and written only under limitsMutex.
ZelUrlFetchLimits limits = {30, 1024, 30, 600, 10, 512ull << 20};

/// A new buffer holding `length` bytes and a NUL after them; NULL when memory runs out.
unsigned char *copyWithTerminator(const void *bytes, size_t length)
{
    // One byte more than the content, for the NUL that callers may rely on to read the buffer as
    // text.
    auto *copy = static_cast<unsigned char *>(malloc(length + 1));
    if (!copy)
        return nullptr;
    // A length of zero skips memcpy, so `bytes` may then be NULL and the result is a buffer
    // holding only the NUL.
    if (length)
        memcpy(copy, bytes, length);
    copy[length] = 0;
    return copy;
}

bool fetchDataUrl(const char *url, unsigned char **data, uint32_t *dataLength)
{
    // Skips the "data:" prefix, which the caller has already matched.
    const char *afterPrefix = url + 5;
    const char *comma = strchr(afterPrefix, ',');
    if (!comma)
        return false;
    // At least seven characters must separate the prefix from the comma before ";base64" is
    // compared, so comma - 7 never reaches into "data:". For "data:;base64,QQ==" the comma is at
    // index 12, so the test runs and matches.
    bool isBase64 = comma - url >= 12 && strncmp(comma - 7, ";base64", 7) == 0;

    // Percent-decoding comes first for both kinds; base64 is decoded from its result.
    ZelText decoded = ZelUrl_decodeRFC3986(comma + 1);
    ZelRetainForScope(decoded);
    unsigned char *bytes = nullptr;
    size_t length = 0;
    if (isBase64)
    {
        int64_t decodedLength = 0;
        unsigned char *raw = ZelBase64_decode(decoded, &decodedLength);
        // The size of a data URL is bounded only by largestLength, not by maximumBytes.
        if (uint64_t(decodedLength) > largestLength)
        {
            free(raw);
            ZelFetchLog("Error: The content of the data URL is too large (%lld bytes).", (long long)decodedLength);
            return false;
        }
        length = size_t(decodedLength);
        // Copied again because ZelBase64_decode's buffer carries no guaranteed NUL after the
        // bytes.
        bytes = copyWithTerminator(raw, length);
        free(raw);
    }
    else
    {
        // Percent-decoded text ends at its first NUL, so an encoded %00 cuts the content there.
        length = strlen(decoded);
        if (length > largestLength)
        {
            ZelFetchLog("Error: The content of the data URL is too large (%zu bytes).", length);
            return false;
        }
        bytes = copyWithTerminator(decoded, length);
    }
    if (!bytes)
    {
        ZelFetchLog("Error: malloc() returned NULL (out of memory?).");
        return false;
    }
    *data = bytes;
    *dataLength = uint32_t(length);
    return true;
}

/// Reads a local regular file whole: anything else (a FIFO, a device, a folder) is refused
/// at once, and so is a file over `maximumBytes`.
bool readFile(const char *path, uint64_t maximumBytes, unsigned char **data, uint32_t *dataLength)
{
    unsigned char *bytes = nullptr;
    uint64_t length = 0;
    std::string reason;
    // Each of the three outcomes returns or breaks, so `bytes` is stored only after a whole read.
    switch (ZelLocalFile_read(path, maximumBytes, &bytes, &length, &reason))
    {
    case ZelLocalFileRead::read:
        break;
    case ZelLocalFileRead::refused:
        ZelFetchLog("Error: Could not read file \"%s\": %s", path, reason.c_str());
        return false;
    case ZelLocalFileRead::notReadWhole:
        ZelFetchLog("Error: Could not read all the data from file \"%s\": %s", path, reason.c_str());
        return false;
    }
    *data = bytes;
    *dataLength = uint32_t(length);
    return true;
}

/// What libcurl's write callback fills: the bytes (NUL-terminated after every append), their
/// count and the most the fetch accepts.
struct DownloadBuffer
{
    unsigned char *bytes = nullptr;
    uint64_t size = 0;
    uint64_t maximum = 0;
    bool tooLarge = false;
};

size_t ZelUrl_curlCallback(void *received, size_t itemSize, size_t itemCount, void *userData)
{
    auto *buffer = static_cast<DownloadBuffer *>(userData);
    size_t n = itemSize * itemCount;
    // size never exceeds maximum, so the subtraction cannot wrap. With maximum 10 and size 8, a
    // 3-byte chunk gives 3 > 2: the buffer is marked and returning 0 makes libcurl abort the
    // transfer with a write error.
    if (n > buffer->maximum - buffer->size)
    {
        buffer->tooLarge = true;
        return 0;
    }
    // The extra byte keeps room for the NUL written after each append.
    auto *grown = static_cast<unsigned char *>(realloc(buffer->bytes, buffer->size + n + 1));
    if (!grown)
    {
        ZelLogHere("Error: realloc() returned NULL (out of memory?).");
        return 0;
    }
    buffer->bytes = grown;
    memcpy(buffer->bytes + buffer->size, received, n);
    buffer->size += n;
    buffer->bytes[buffer->size] = 0;
    return n;
}

/// Converts the buffer's text, up to its first NUL, from ISO Latin 1 to UTF-8 in place.
void ZelUrlFetch_convertToUTF8(DownloadBuffer *buffer, const char *encodingName)
{
    // Bytes after an embedded NUL are dropped from the converted text.
    size_t length = strnlen(reinterpret_cast<const char *>(buffer->bytes), buffer->size);
    size_t wide = 0;
    for (size_t i = 0; i < length; ++i)
        wide += buffer->bytes[i] >= 0x80;
    auto *converted = static_cast<unsigned char *>(calloc(length + wide + 1, 1));
    if (!converted)
    {
        ZelLogHere("Error: Couldn't convert response from %s to UTF-8.", encodingName);
        return;
    }
    size_t out = 0;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char c = buffer->bytes[i];
        if (c < 0x80)
            converted[out++] = c;
        else
        {
            // Each Latin 1 byte of 0x80 or more maps to one two-byte sequence: 0xE9 becomes 0xC3
            // 0xA9.
            converted[out++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            converted[out++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    // On failure above the original buffer is kept unconverted and the fetch still succeeds.
    free(buffer->bytes);
    buffer->bytes = converted;
    buffer->size = out;
    ZelLogHere("Converted response from %s to UTF-8.", encodingName);
}

bool fetchRemote(const char *url, uint64_t maximumBytes, unsigned char **data, uint32_t *dataLength)
{
    // A copy, so a concurrent setLimits cannot change this fetch's bounds halfway through.
    ZelUrlFetchLimits bounds = ZelUrlFetch_getLimits();
    bounds.maximumBytes = maximumBytes;

    const ZelCurlLibrary *library = ZelCurlLibrary_get();
    if (!library)
        return false;
    const ZelCurlLibrary &c = *library;
    CURL *curl = c.curl_easy_init();
    if (!curl)
    {
        ZelFetchLog("Error: cURL initialization failed.");
        return false;
    }
    ZelDeferCleanup(c.curl_easy_cleanup(curl));
    DownloadBuffer buffer;
    buffer.maximum = bounds.maximumBytes;
    // Frees the body on every early return; the success path sets buffer.bytes to NULL first, so
    // the caller's buffer is not freed.
    ZelDeferCleanup(free(buffer.bytes));

    // Keeps libcurl from using signals for its timeouts, which matters when fetches run on several
    // threads.
    c.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (ZelIsDebugEnabled())
        ZelFetchLog("GET %s", url);
    c.curl_easy_setopt(curl, CURLOPT_URL, url);
    c.curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zel/2.4.2 (" ZEL_PRODUCT_WEB_ADDRESS ")");
    c.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, bounds.maximumRedirects);
    c.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, bounds.connectTimeoutSeconds);
    c.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedBytesPerSecond);
    c.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, bounds.lowSpeedSeconds);
    c.curl_easy_setopt(curl, CURLOPT_TIMEOUT, bounds.totalTimeoutSeconds);
    // Lets libcurl refuse a response whose announced length is too large before its body arrives;
    // the write callback covers bodies without an announced length.
    c.curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bounds.maximumBytes));
    c.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ZelUrl_curlCallback);
    c.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

    CURLcode result = c.curl_easy_perform(curl);
    // Both ways of exceeding the cap, the callback's flag and libcurl's own check, lead to the
    // same message.
    if (buffer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    {
        ZelFetchLog("Error: The response from \"%s\" is larger than %llu bytes.", url,
                    (unsigned long long)bounds.maximumBytes);
        return false;
    }
    if (result != CURLE_OK)
    {
        ZelFetchLog("Error: cURL request failed: %s (%d)", c.curl_easy_strerror(result), int(result));
        return false;
    }
    long status = 0;
    c.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
    {
        ZelFetchLog("Error: The request for \"%s\" failed with HTTP status %ld.", url, status);
        return false;
    }
    if (ZelIsDebugEnabled())
        ZelFetchLog("Received %zu bytes.", size_t(buffer.size));
    // An empty body fails without a message.
    if (buffer.size == 0 || !buffer.bytes)
        return false;

    char *contentType = nullptr;
    if (c.curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    {
        if (ZelIsDebugEnabled())
            ZelFetchLog("Content-Type: %s", contentType);
        // The comparison is of the whole header, so "text/html; charset=utf-8" or any other
        // charset is left as received.
        if (strcasecmp(contentType, "text/html; charset=iso-8859-1") == 0 || strcasecmp(contentType, "text/html") == 0)
            ZelUrlFetch_convertToUTF8(&buffer, "ISO Latin 1");
    }

    *data = buffer.bytes;
    *dataLength = uint32_t(buffer.size);
    // Ownership passes to the caller here.
    buffer.bytes = nullptr;
    return true;
}

}  // namespace

ZelUrlFetchLimits ZelUrlFetch_getLimits(void)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    return limits;
}

void ZelUrlFetch_setLimits(ZelUrlFetchLimits newLimits)
{
    // A non-positive timeout becomes 1 second; for example a connect timeout of 0 is stored as 1.
    auto atLeastOne = [](long &value) { value = value < 1 ? 1 : value; };
    atLeastOne(newLimits.connectTimeoutSeconds);
    atLeastOne(newLimits.lowSpeedSeconds);
    atLeastOne(newLimits.totalTimeoutSeconds);
    if (newLimits.lowSpeedBytesPerSecond < 0)
        newLimits.lowSpeedBytesPerSecond = 0;
    if (newLimits.maximumRedirects < 0)
        newLimits.maximumRedirects = 0;
    if (newLimits.maximumBytes < 1)
        newLimits.maximumBytes = 1;
    // The lower clamp turns 0 into 1 byte and the upper clamp turns anything above largestLength
    // into 4294967294.
    if (newLimits.maximumBytes > largestLength)
        newLimits.maximumBytes = largestLength;
    // The lock is taken only for the store, after all clamping on the local copy.
    std::lock_guard<std::mutex> lock(limitsMutex);
    limits = newLimits;
}

bool ZelUrl_fetch(ZelText url, unsigned char **data, uint32_t *dataLength)
{
    // UINT64_MAX leaves the size cap to the shared limits alone.
    return ZelUrl_fetchNormalized(url, nullptr, UINT64_MAX, data, dataLength);
}

bool ZelUrl_fetchNormalized(ZelText url, ZelUrl normalized, uint64_t maximumBytes, unsigned char **data,
                            uint32_t *dataLength)
{
    if (ZelText_isEmpty(url) || !data || !dataLength)
        return false;
    // Matched on the caller's text before normalising, so a "data:" URL never passes through
    // ZelUrl_normalize.
    if (strncmp(url, "data:", 5) == 0)
        return fetchDataUrl(url, data, dataLength);
    if (!normalized)
        normalized = ZelUrl_normalize(url, ZelUrlNormalizeOption_none);
    ZelRetainForScope(normalized);
    // The caller's maximum can lower the shared cap but never raise it.
    maximumBytes = std::min(maximumBytes, ZelUrlFetch_getLimits().maximumBytes);

    ZelText path = ZelUrl_getPosixPath(normalized);
    ZelRetainForScope(path);
    // A URL with a POSIX path, a plain path or a "file:" URL, is read locally; only URLs without
    // one go to libcurl.
    if (path)
        return readFile(path, maximumBytes, data, dataLength);
    return fetchRemote(normalized, maximumBytes, data, dataLength);
}

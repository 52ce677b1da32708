#include "library/ZelUrlFetch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/ZelModule.h"
#include "type/ZelBase64.h"
#include "type/ZelUrl.h"

ZEL_MODULE(ZelUrlFetch,
           "{\"title\":\"ZelUrlFetch\",\"dependencies\":[\"ZelBase64\",\"ZelText\",\"ZelUrl\",\"curl\",\"crypto\","
           "\"ssl\",\"z\"]}")

namespace {

/// A new buffer holding `length` bytes and a NUL after them; NULL when memory runs out.
unsigned char *copyWithTerminator(const void *bytes, size_t length)
{
    auto *copy = static_cast<unsigned char *>(malloc(length + 1));
    if (!copy)
        return nullptr;
    if (length)
        memcpy(copy, bytes, length);
    copy[length] = 0;
    return copy;
}

bool fetchDataUrl(const char *url, unsigned char **data, uint32_t *dataLength)
{
    const char *afterPrefix = url + 5;
    const char *comma = strchr(afterPrefix, ',');
    if (!comma)
        return false;
    bool isBase64 = comma - url >= 12 && strncmp(comma - 7, ";base64", 7) == 0;

    ZelText decoded = ZelUrl_decodeRFC3986(comma + 1);
    ZelRetainForScope(decoded);
    unsigned char *bytes = nullptr;
    size_t length = 0;
    if (isBase64)
    {
        int64_t decodedLength = 0;
        unsigned char *raw = ZelBase64_decode(decoded, &decodedLength);
        if (decodedLength > int64_t(UINT32_MAX))
        {
            free(raw);
            ZelLogHere("Error: The content of the data URL is too large (%lld bytes).", (long long)decodedLength);
            return false;
        }
        length = size_t(decodedLength);
        bytes = copyWithTerminator(raw, length);
        free(raw);
    }
    else
    {
        length = strlen(decoded);
        if (length > UINT32_MAX)
        {
            ZelLogHere("Error: The content of the data URL is too large (%zu bytes).", length);
            return false;
        }
        bytes = copyWithTerminator(decoded, length);
    }
    if (!bytes)
    {
        ZelLogHere("Error: malloc() returned NULL (out of memory?).");
        return false;
    }
    *data = bytes;
    *dataLength = uint32_t(length);
    return true;
}

bool readFile(const char *path, unsigned char **data, uint32_t *dataLength)
{
    FILE *file = fopen(path, "rb");
    if (!file)
    {
        ZelLogHere("Error: Could not read file \"%s\"", path);
        return false;
    }
    ZelDeferCleanup(fclose(file));

    // A folder opens, but reads nothing and claims a huge length.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
    {
        ZelLogHere("Error: Could not read all the data from file \"%s\": %s", path, strerror(EISDIR));
        return false;
    }

    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        ZelLogHere("Error: Could not read all the data from file \"%s\": %s", path, strerror(errno));
        return false;
    }
    // The length travels as a 32-bit count, so larger files cannot be handed over.
    if ((unsigned long)length > UINT32_MAX)
    {
        ZelLogHere("Error: Could not read file \"%s\": it is too large (%ld bytes).", path, length);
        return false;
    }

    auto *bytes = static_cast<unsigned char *>(malloc(size_t(length) + 1));
    if (!bytes)
    {
        ZelLogHere("Error: malloc() returned NULL (out of memory?).");
        return false;
    }
    errno = 0;
    size_t got = fread(bytes, 1, size_t(length), file);
    if (got != size_t(length) || ferror(file))
    {
        int error = errno ? errno : EIO;
        free(bytes);
        ZelLogHere("Error: Could not read all the data from file \"%s\": %s", path, strerror(error));
        return false;
    }
    bytes[length] = 0;
    *data = bytes;
    *dataLength = uint32_t(length);
    return true;
}

}  // namespace

bool ZelUrl_fetch(ZelText url, unsigned char **data, uint32_t *dataLength)
{
    if (ZelText_isEmpty(url) || !data || !dataLength)
        return false;
    if (strncmp(url, "data:", 5) == 0)
        return fetchDataUrl(url, data, dataLength);
    ZelUrl normalized = ZelUrl_normalize(url, ZelUrlNormalizeOption_none);
    ZelRetainForScope(normalized);
    return ZelUrl_fetchNormalized(url, normalized, data, dataLength);
}

bool ZelUrl_fetchNormalized(ZelText url, ZelUrl normalized, unsigned char **data, uint32_t *dataLength)
{
    if (ZelText_isEmpty(url) || !data || !dataLength)
        return false;
    if (strncmp(url, "data:", 5) == 0)
        return fetchDataUrl(url, data, dataLength);

    ZelText path = ZelUrl_getPosixPath(normalized);
    ZelRetainForScope(path);
    if (path)
        return readFile(path, data, dataLength);

    ZelLogHere("Error: Couldn't fetch \"%s\": only \"data:\" and local file URLs can be read.",
               normalized ? normalized : url);
    return false;
}

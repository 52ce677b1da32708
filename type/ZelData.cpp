/*
 * Wraps malloc'd byte buffers as ZelData records, converts them to and from C strings and Base64
 * JSON text, and compares them. Every constructor goes through registered, which hands the buffer
 * to the heap tracker with free as its destructor. Retain and release then govern the buffer's
 * lifetime, so only malloc allocations may be passed in.
 */
#include "type/ZelData.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "type/ZelBase64.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelData,
           "{\"title\":\"Binary Data\",\"description\":\"A blob of 8-bit binary data.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelBase64\",\"ZelText\"]}")

namespace {

// A NULL buffer is returned unregistered as no data, since there is nothing to free.
ZelData registered(int64_t size, unsigned char *buffer)
{
    if (buffer)
        ZelRegisterF(buffer, free, __FILE__, __LINE__, __func__, "value.data");
    return ZelData{size, buffer};
}

}  // namespace

ZelData ZelData_make(int64_t size, unsigned char *buffer)
{
    return registered(size, buffer);
}

ZelData ZelData_makeFromText(ZelText text)
{
    size_t length = text ? strlen(text) : 0;
    // At least one byte is allocated so that empty text still yields a non-NULL buffer. The result
    // is data of zero bytes, not no data.
    unsigned char *buffer = static_cast<unsigned char *>(malloc(length ? length : 1));
    if (length)
        memcpy(buffer, text, length);
    return registered(int64_t(length), buffer);
}

char *ZelData_copyToString(ZelData data)
{
    if (!data.data || data.size <= 0)
        return static_cast<char *>(calloc(1, 1));
    char *string = static_cast<char *>(malloc(size_t(data.size) + 1));
    memcpy(string, data.data, size_t(data.size));
    string[data.size] = '\0';
    return string;
}

ZelData ZelData_makeFromJson(struct json_object *js)
{
    // Anything but a JSON string reads as no data rather than as empty data.
    if (!js || !json_object_is_type(js, json_type_string))
        return ZelData{0, nullptr};
    int64_t length = 0;
    unsigned char *bytes = ZelBase64_decode(json_object_get_string(js), &length);
    return registered(length, bytes);
}

struct json_object *ZelData_getJson(ZelData data)
{
    if (!data.data)
        return nullptr;
    char *text = ZelBase64_encode(data.size, data.data);
    json_object *js = json_object_new_string(text);
    free(text);
    return js;
}

char *ZelData_getString(ZelData data)
{
    return ZEL_TYPE_GET_STRING(ZelData, data);
}

char *ZelData_getSummary(ZelData data)
{
    if (!data.data)
        return strdup("no data");
    return ZelText_format("%lld byte%s of data", (long long)data.size, data.size == 1 ? "" : "s");
}

bool ZelData_areEqual(ZelData a, ZelData b)
{
    if (a.size != b.size)
        return false;
    if (a.data && b.data)
        return a.size <= 0 || memcmp(a.data, b.data, size_t(a.size)) == 0;
    return !a.data && !b.data;
}

bool ZelData_isLessThan(ZelData a, ZelData b)
{
    // No data sorts after any data, and two no-data values are unordered.
    if (!a.data || !b.data)
        return a.data && !b.data;
    int64_t common = std::max<int64_t>(0, std::min(a.size, b.size));
    int order = common ? memcmp(a.data, b.data, size_t(common)) : 0;  // memcmp compares unsigned bytes
    if (order != 0)
        return order < 0;
    // When one value is a prefix of the other, the shorter orders first: {1, 2} comes before {1,
    // 2, 0}.
    return a.size < b.size;
}

void ZelData_retain(ZelData data)
{
    ZelRetain(data.data);
}

void ZelData_release(ZelData data)
{
    ZelRelease(data.data);
}

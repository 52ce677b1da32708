/*
 * Makes random 16-byte UUIDs and converts them to and from JSON as an array of 16 integers. The
 * string form renders that array, while the summary is the usual dashed lower-case hex form.
 */
#include "type/ZelUuid.h"

#include <json-c/json.h>
#include <uuid/uuid.h>

#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelUuid,
           "{\"title\":\"UUID\",\"description\":\"Universally Unique Identifier.\","
           "\"keywords\":[\"guid\",\"unique\",\"tag\"],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelText\",\"ZelList_ZelUuid\"]}")

ZelUuid ZelUuid_make(void)
{
    ZelUuid value;
    uuid_generate(value.bytes);
    return value;
}

ZelUuid ZelUuid_makeFromJson(struct json_object *js)
{
    // Every byte starts at zero, so a non-array, a NULL or a short array leaves the missing bytes
    // zero.
    ZelUuid value = {};
    if (!js || !json_object_is_type(js, json_type_array))
        return value;
    size_t count = json_object_array_length(js);
    // Elements past the sixteenth are ignored, and each value is narrowed to 8 bits: 257 is stored
    // as 1.
    for (size_t i = 0; i < 16 && i < count; ++i)
        value.bytes[i] = uint8_t(json_object_get_int64(json_object_array_get_idx(js, i)));
    return value;
}

struct json_object *ZelUuid_getJson(ZelUuid value)
{
    // The array is sized for the 16 bytes, which are added in order as integers from 0 to 255.
    json_object *array = json_object_new_array_ext(16);
    for (uint8_t byte : value.bytes)
        json_object_array_add(array, json_object_new_int(byte));
    return array;
}

char *ZelUuid_getString(ZelUuid value)
{
    return ZEL_TYPE_GET_STRING(ZelUuid, value);
}

char *ZelUuid_getSummary(ZelUuid value)
{
    const uint8_t *b = value.bytes;
    // Groups of 4-2-2-2-6 bytes give the dashed 8-4-4-4-12 hex form, with each byte as two
    // lower-case digits.
    return ZelText_format("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                          b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

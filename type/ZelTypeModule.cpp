/*
 * Helpers that type modules share: rendering a JSON value into a caller-owned string, and turning
 * heap values into a {"pointer": address} form and back. A pointer form holds one retained
 * reference. Reading it checks that the address is registered, then ties the release of that
 * reference to the JSON object's user data, so freeing the JSON releases the value.
 */
#include "type/ZelTypeModule.h"

#include <cstdint>
#include <cstring>

char *ZelTypeModule_getStringFromJson(struct json_object *js)
{
    // The rendered text belongs to `js`, so it is copied before `json_object_put` can free it. A
    // NULL `js` renders as "null".
    const char *rendered = json_object_to_json_string_ext(js, 0);
    char *copy = strdup(rendered ? rendered : "null");
    json_object_put(js);
    return copy;
}

namespace {

void releaseWithJson(struct json_object *, void *value)
{
    ZelRelease(value);
}

}  // namespace

struct json_object *ZelTypeModule_getPointerJson(const void *value)
{
    if (!value)
        return nullptr;
    // This reference is the one the form holds. Once the form is read,
    // `ZelTypeModule_attachRelease` gives it back when the JSON is freed.
    ZelRetain(value);
    struct json_object *js = json_object_new_object();
    // The address travels as an integer by way of uintptr_t, and `ZelTypeModule_readPointerJson`
    // converts it back the same way.
    json_object_object_add(js, "pointer", json_object_new_int64(int64_t(uintptr_t(value))));
    return js;
}

void *ZelTypeModule_readPointerJson(struct json_object *js)
{
    struct json_object *pointer = nullptr;
    // Input that is not an object, or an object without "pointer", yields NULL before any address
    // is read.
    if (!json_object_is_type(js, json_type_object) || !json_object_object_get_ex(js, "pointer", &pointer))
        return nullptr;
    void *value = reinterpret_cast<void *>(uintptr_t(json_object_get_int64(pointer)));
    // A stale or made-up address names nothing to read (nor to release).
    if (!ZelHeap_isRegistered(value))
        return nullptr;
    ZelTypeModule_attachRelease(js, value);
    return value;
}

bool ZelTypeModule_attachRelease(struct json_object *js, const void *value)
{
    if (!js || !value || json_object_get_userdata(js) == value)
        return false;
    json_object_set_userdata(js, const_cast<void *>(value), releaseWithJson);
    return true;
}

#pragma once
// ZelUuid: a 16-byte universally unique identifier held by value, byte 0 first. The all-zero
// UUID is the default. No equality or order: code that compares UUIDs compares their bytes.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

struct ZelUuid
{
    uint8_t bytes[16];
};
static_assert(sizeof(ZelUuid) == 16);

ZEL_LIST_TYPE(ZelUuid)

/// A new UUID from the system's generator.
ZelUuid ZelUuid_make(void);
/// All zero unless the JSON is an array; byte i is the low eight bits of element i read as a
/// 64-bit integer, missing elements 0.
ZelUuid ZelUuid_makeFromJson(struct json_object *js);
/// An array of the 16 bytes as integers from 0 to 255.
struct json_object *ZelUuid_getJson(ZelUuid value);
char *ZelUuid_getString(ZelUuid value);
/// The 36-character lower-case hexadecimal form, grouped 4-2-2-2-6 bytes.
char *ZelUuid_getSummary(ZelUuid value);
inline void ZelUuid_retain(ZelUuid) {}
inline void ZelUuid_release(ZelUuid) {}

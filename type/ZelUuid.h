#pragma once
// ZelUuid: a 16-byte universally unique identifier, held by value. It has no equality or
// order of its own; code that compares two compares their bytes.
#include <cstdint>

struct json_object;

struct ZelUuid
{
    uint8_t bytes[16];
};

/// A new identifier from the system's generator.
ZelUuid ZelUuid_make(void);
/// Byte i is the low 8 bits of array element i (missing elements are 0); anything that is
/// not an array gives the all-zero identifier.
ZelUuid ZelUuid_makeFromJson(struct json_object *js);
/// A new JSON array of the 16 bytes, in order.
struct json_object *ZelUuid_getJson(ZelUuid value);
char *ZelUuid_getString(ZelUuid value);
/// The 36-character hexadecimal form, lower case. The caller frees it.
char *ZelUuid_getSummary(ZelUuid value);
inline void ZelUuid_retain(ZelUuid) {}
inline void ZelUuid_release(ZelUuid) {}

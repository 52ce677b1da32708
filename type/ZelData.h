#pragma once
// ZelData: raw bytes. A plain record of a size and a heap-registered buffer; copies of a
// record share the buffer. No data is {0, NULL}; an empty buffer is data of zero bytes.
// The JSON form is Base64 text.
#include <cstdint>

#include "type/ZelText.h"

struct json_object;

typedef struct
{
    int64_t size;
    unsigned char *data;
} ZelData;

/// Takes over `buffer` (a malloc allocation, or NULL) and registers it.
ZelData ZelData_make(int64_t size, unsigned char *buffer);
/// A new buffer holding the text's bytes without the terminating NUL. The text must not be NULL.
ZelData ZelData_makeFromText(ZelText text);
/// The bytes followed by a NUL, as a plain allocation that the caller frees; "" for no data.
char *ZelData_copyToString(ZelData data);

ZelData ZelData_makeFromJson(struct json_object *js);
struct json_object *ZelData_getJson(ZelData data);
char *ZelData_getString(ZelData data);
char *ZelData_getSummary(ZelData data);
bool ZelData_areEqual(ZelData a, ZelData b);
bool ZelData_isLessThan(ZelData a, ZelData b);
void ZelData_retain(ZelData data);
void ZelData_release(ZelData data);

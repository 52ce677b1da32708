#pragma once
// ZelMultisample: the number of samples per pixel (0 is off). Anything unreadable is off.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelMultisample : uint32_t
{
    ZelMultisample_Off = 0,
    ZelMultisample_2 = 2,
    ZelMultisample_4 = 4,
    ZelMultisample_8 = 8,
};
ZEL_LIST_TYPE(ZelMultisample)

ZelMultisample ZelMultisample_makeFromJson(struct json_object *js);
struct json_object *ZelMultisample_getJson(ZelMultisample value);
char *ZelMultisample_getSummary(ZelMultisample value);
char *ZelMultisample_getString(ZelMultisample value);
/// Every value, in ascending order.
ZelList_ZelMultisample ZelMultisample_getAllowedValues(void);
bool ZelMultisample_areEqual(ZelMultisample a, ZelMultisample b);
/// By number, taken unsigned.
bool ZelMultisample_isLessThan(ZelMultisample a, ZelMultisample b);
inline void ZelMultisample_retain(ZelMultisample) {}
inline void ZelMultisample_release(ZelMultisample) {}

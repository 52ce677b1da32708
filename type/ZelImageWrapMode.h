#pragma once
// ZelImageWrapMode: what an image shows where pixels outside it are asked for.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelImageWrapMode : uint32_t
{
    ZelImageWrapMode_None = 0,
    ZelImageWrapMode_Clamp = 1,
    ZelImageWrapMode_Repeat = 2,
    ZelImageWrapMode_Mirror = 3,
};
ZEL_LIST_TYPE(ZelImageWrapMode)

ZelImageWrapMode ZelImageWrapMode_makeFromJson(struct json_object *js);
struct json_object *ZelImageWrapMode_getJson(ZelImageWrapMode value);
char *ZelImageWrapMode_getSummary(ZelImageWrapMode value);
char *ZelImageWrapMode_getString(ZelImageWrapMode value);
/// Every value, in ascending order.
ZelList_ZelImageWrapMode ZelImageWrapMode_getAllowedValues(void);
inline void ZelImageWrapMode_retain(ZelImageWrapMode) {}
inline void ZelImageWrapMode_release(ZelImageWrapMode) {}

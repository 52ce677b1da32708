/*
 * Declares the boolean type together with its list type and its JSON, text, comparison and
 * allowed-values functions. Retain and release do nothing, since a value is a plain integer.
 */
#pragma once
// ZelBoolean: 0 or 1 in an unsigned machine word.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;
typedef uint64_t ZelBoolean;
ZEL_LIST_TYPE(ZelBoolean)

ZelBoolean ZelBoolean_makeFromJson(struct json_object *js);
struct json_object *ZelBoolean_getJson(ZelBoolean value);
char *ZelBoolean_getSummary(ZelBoolean value);
char *ZelBoolean_getString(ZelBoolean value);
bool ZelBoolean_areEqual(ZelBoolean a, ZelBoolean b);
bool ZelBoolean_isLessThan(ZelBoolean a, ZelBoolean b);
inline void ZelBoolean_retain(ZelBoolean) {}
inline void ZelBoolean_release(ZelBoolean) {}
ZelList_ZelBoolean ZelBoolean_getAllowedValues(void);

/*
 * Declares the case values, a list type for them, and the JSON, summary, string and allowed-values
 * operations that the type module implements for this enumeration.
 */
#pragma once
// ZelTextCase: how ZelText_changeCase cases the letters of a text. Not ordered.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelTextCase : uint32_t
{
    ZelTextCase_Lower,
    ZelTextCase_Upper,
    ZelTextCase_Word,
    ZelTextCase_Sentence,
};
ZEL_LIST_TYPE(ZelTextCase)

ZelTextCase ZelTextCase_makeFromJson(struct json_object *js);
struct json_object *ZelTextCase_getJson(ZelTextCase value);
char *ZelTextCase_getSummary(ZelTextCase value);
char *ZelTextCase_getString(ZelTextCase value);
ZelList_ZelTextCase ZelTextCase_getAllowedValues(void);
// Retain and release do nothing because a case is a plain value with nothing to own.
inline void ZelTextCase_retain(ZelTextCase) {}
inline void ZelTextCase_release(ZelTextCase) {}

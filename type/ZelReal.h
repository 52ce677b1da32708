/*
 * Declares the real type's module operations and numeric helpers, all taking and returning doubles
 * by value; retain and release are empty because a real owns nothing.
 */
#pragma once
// ZelReal: a 64-bit floating-point number. Two reals are equal within 0.00001; order is exact.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;
typedef double ZelReal;
ZEL_LIST_TYPE(ZelReal)

ZelReal ZelReal_makeFromJson(struct json_object *js);
struct json_object *ZelReal_getJson(ZelReal value);
char *ZelReal_getSummary(ZelReal value);
char *ZelReal_getString(ZelReal value);
bool ZelReal_areEqual(ZelReal a, ZelReal b);
bool ZelReal_isLessThan(ZelReal a, ZelReal b);
inline void ZelReal_retain(ZelReal) {}
inline void ZelReal_release(ZelReal) {}

// Brings value into the span from minimum to maximum by the remainder of the range: 12 in 0 to 10
// gives 2, and -1 gives 9.
ZelReal ZelReal_wrap(ZelReal value, ZelReal minimum, ZelReal maximum);
ZelReal ZelReal_random(ZelReal minimum, ZelReal maximum);
ZelReal ZelReal_randomWithState(unsigned short state[3], ZelReal minimum, ZelReal maximum);
ZelReal ZelReal_minList(ZelList_ZelReal values, uint64_t *selectedIndex);
ZelReal ZelReal_maxList(ZelList_ZelReal values, uint64_t *selectedIndex);
ZelReal ZelReal_average(ZelList_ZelReal values);
bool ZelReal_areEqualListWithinTolerance(ZelList_ZelReal values, ZelReal tolerance);
bool ZelReal_isWithinRange(ZelReal value, ZelReal minimum, ZelReal maximum);

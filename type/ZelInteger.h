/*
 * Declares ZelInteger as int64_t with its JSON, text and comparison functions and no-op retain and
 * release. It also declares numeric helpers: wrapping into a range, unseeded and seeded random
 * draws, list minimum, maximum and average, a tolerance check and hex digit parsing.
 */
#pragma once
// ZelInteger: a signed 64-bit integer. Its two extremes stand for -infinity and +infinity.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;
typedef int64_t ZelInteger;
ZEL_LIST_TYPE(ZelInteger)

ZelInteger ZelInteger_makeFromJson(struct json_object *js);
struct json_object *ZelInteger_getJson(ZelInteger value);
char *ZelInteger_getSummary(ZelInteger value);
char *ZelInteger_getString(ZelInteger value);
bool ZelInteger_areEqual(ZelInteger a, ZelInteger b);
bool ZelInteger_isLessThan(ZelInteger a, ZelInteger b);
inline void ZelInteger_retain(ZelInteger) {}
inline void ZelInteger_release(ZelInteger) {}

// The bounds may come in either order; values outside wrap around from the other end.
ZelInteger ZelInteger_wrap(ZelInteger value, ZelInteger minimum, ZelInteger maximum);
ZelInteger ZelInteger_random(ZelInteger minimum, ZelInteger maximum);
uint32_t ZelInteger_arc4random_uniform(uint32_t upperBound);
void ZelInteger_setRandomState(unsigned short state[3], ZelInteger seed);
// Advances the state with each draw, so equal seeds give equal sequences.
ZelInteger ZelInteger_randomWithState(unsigned short state[3], ZelInteger minimum, ZelInteger maximum);
ZelInteger ZelInteger_minList(ZelList_ZelInteger values, uint64_t *selectedIndex);
ZelInteger ZelInteger_maxList(ZelList_ZelInteger values, uint64_t *selectedIndex);
ZelInteger ZelInteger_average(ZelList_ZelInteger values);
bool ZelInteger_areEqualListWithinTolerance(ZelList_ZelInteger values, ZelInteger tolerance);
bool ZelInteger_isWithinRange(ZelInteger value, ZelInteger minimum, ZelInteger maximum);
ZelInteger ZelInteger_makeFromHexByte(char hexByte);

#pragma once
// ZelColor: four single-precision floats r, g, b, a in that order, not premultiplied (a list's
// data is a packed array of four floats per colour). Nominally 0 to 1; only the 8-bit and
// hexadecimal forms clamp. Value-initialised colours are (0, 0, 0, 0); unreadable JSON gives
// opaque black.
#include <cstdint>

#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

struct ZelColor
{
    float r, g, b, a;
};
static_assert(sizeof(ZelColor) == 16);

ZEL_LIST_TYPE(ZelColor)

ZelColor ZelColor_makeWithRGBA(double r, double g, double b, double a);
/// Hue in turns (0 to 1).
ZelColor ZelColor_makeWithHSLA(double hue, double saturation, double lightness, double alpha);
void ZelColor_getRGBA(ZelColor color, double *r, double *g, double *b, double *a);
void ZelColor_getHSLA(ZelColor color, double *hue, double *saturation, double *lightness, double *alpha);
double ZelColor_getLightness(ZelColor color);
/// "#rrggbb" or "#rrggbbaa" in lower case: a new registered, unretained text.
ZelText ZelColor_getHex(ZelColor color, bool includeAlpha);
ZelColor ZelColor_premultiply(ZelColor color);
/// The premultiplied colour's brightness by kind: 0 Rec. 601 luma, 1 Rec. 709 luminance with
/// gamma 2.2, 2 lightness, 3 mean, 4 largest, 5 smallest, 6 red, 7 green, 8 blue, else alpha.
double ZelColor_brightness(ZelColor color, int32_t kind);
bool ZelColor_isOpaque(ZelColor color);
bool ZelColor_areAllOpaque(ZelList_ZelColor colors);
/// Alpha-weighted mean of the colours with the plain mean of the alphas.
ZelColor ZelColor_average(ZelList_ZelColor colors);
bool ZelColor_areEqualWithinTolerance(ZelColor a, ZelColor b, float tolerance);

// Type-module operations.
ZelColor ZelColor_makeFromJson(struct json_object *js);
struct json_object *ZelColor_getJson(ZelColor value);
char *ZelColor_getString(ZelColor value);
char *ZelColor_getSummary(ZelColor value);
char *ZelColor_getShortSummary(ZelColor value);
bool ZelColor_areEqual(ZelColor a, ZelColor b);
bool ZelColor_isLessThan(ZelColor a, ZelColor b);
inline void ZelColor_retain(ZelColor) {}
inline void ZelColor_release(ZelColor) {}

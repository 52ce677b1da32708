/*
 * Converts colours between RGBA, HSLA, hexadecimal and several JSON forms, and computes
 * brightness, averages, equality and ordering. Components are kept as given and are clamped to
 * 0..1 only when 8-bit values are made for hex and summaries. Text input is either hexadecimal
 * after '#' or comma-separated numbers that are always read with a '.' decimal point. A missing
 * component defaults to opaque black's values.
 */
#include "type/ZelColor.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "type/ZelNumberLocale.h"
#include "type/ZelReal.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelColor.h"

ZEL_MODULE(ZelColor,
           "{\"title\":\"Color\",\"description\":\"A color, with component values specifying red, green, blue, and alpha "
           "(opacity).\",\"keywords\":[\"rgba\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelColor\","
           "\"ZelReal\",\"ZelText\"]}")

namespace {

/// x when 0 < x < 1, 0 when x <= 0 or not-a-number, 1 when x >= 1.
double clamp01(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    return x;
}

int eightBit(float component)
{
    // The scaled value is truncated, not rounded. For example, 1.0 gives 255 and 0.5 gives 127.
    return int(clamp01(double(component)) * 255);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // A character that is not a hex digit reads as 0 and does not stop the parse.
    return 0;
}

ZelColor readText(const char *text)
{
    // Opaque black is the default. Any component the text does not supply keeps its value from
    // this.
    ZelColor c{0, 0, 0, 1};
    if (text[0] == '#')
    {
        const char *d = text + 1;
        // The length counted here includes the '#'. Lengths 4 and 5 are #rgb and #rgba, lengths 7
        // and 9 are #rrggbb and #rrggbbaa, and any other length returns opaque black.
        switch (strlen(text))
        {
            case 4:
                // A single digit is divided by 15, so "f" gives 1.0 and "8" gives about 0.533.
                c.r = float(hexDigit(d[0])) / 15.f;
                c.g = float(hexDigit(d[1])) / 15.f;
                c.b = float(hexDigit(d[2])) / 15.f;
                break;
            case 5:
                c.r = float(hexDigit(d[0])) / 15.f;
                c.g = float(hexDigit(d[1])) / 15.f;
                c.b = float(hexDigit(d[2])) / 15.f;
                c.a = float(hexDigit(d[3])) / 15.f;
                break;
            case 7:
            case 9:
            {
                float *components[] = {&c.r, &c.g, &c.b, &c.a};
                int n = strlen(text) == 9 ? 4 : 3;
                for (int i = 0; i < n; ++i)
                    *components[i] = float(16 * hexDigit(d[2 * i]) + hexDigit(d[2 * i + 1])) / 255.f;
                break;
            }
            default:
                break;
        }
        return c;
    }
    // The thread's locale is switched to the C locale only for this sscanf, so the decimal point
    // is '.' whatever the user's locale is. The previous locale is restored afterwards.
    locale_t previous = uselocale(ZelNumber_cLocale());
    // Fields that are missing keep their defaults. For example, "0.5, 0.25" gives (0.5, 0.25, 0,
    // 1).
    sscanf(text, "%20g, %20g, %20g, %20g", &c.r, &c.g, &c.b, &c.a);
    uselocale(previous);
    return c;
}

float largestOf(ZelColor c)
{
    return fmaxf(fmaxf(c.r, c.g), c.b);
}

float smallestOf(ZelColor c)
{
    return fminf(fminf(c.r, c.g), c.b);
}

/// One channel of the hue-to-colour conversion, in single precision.
float channel(float p, float q, float t)
{
    // The parameter t is wrapped into 0..1 by at most one turn. Callers pass hue plus or minus a
    // third, which stays within that range when the hue is in (-2/3, 2/3).
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.f / 3)
        return p + (2.f / 3 - t) * (q - p) * 6;
    return p;
}

}  // namespace

ZelColor ZelColor_makeWithRGBA(double r, double g, double b, double a)
{
    return ZelColor{float(r), float(g), float(b), float(a)};
}

ZelColor ZelColor_makeWithHSLA(double hue, double saturation, double lightness, double alpha)
{
    // A near-zero saturation gives a grey, with lightness used as given and not clamped.
    if (saturation < 0.00001)
        return ZelColor_makeWithRGBA(lightness, lightness, lightness, alpha);
    // fmod keeps the sign of the hue, so a negative hue stays negative, and channel then wraps it
    // by adding one.
    double h = std::fmod(hue, 1.0);
    float L = float(clamp01(lightness));
    float S = float(clamp01(saturation));
    // Example with L 0.25, S 1 and hue 0: q is 0.5 and p is 0. Red gets t = 1/3, which lies in the
    // middle band, so it is q = 0.5. Green gets t = 0, which gives p = 0. The result is a dark
    // red.
    float q = lightness < 0.5 ? (1 + S) * L : L + S - L * S;
    float p = 2 * L - q;
    const float third = 1.f / 3;
    float r = channel(p, q, float(h + double(third)));
    float g = channel(p, q, float(h));
    float b = channel(p, q, float(h - double(third)));
    return ZelColor_makeWithRGBA(r, g, b, alpha);
}

void ZelColor_getRGBA(ZelColor color, double *r, double *g, double *b, double *a)
{
    *r = color.r;
    *g = color.g;
    *b = color.b;
    *a = color.a;
}

void ZelColor_getHSLA(ZelColor color, double *hue, double *saturation, double *lightness, double *alpha)
{
    double r = color.r, g = color.g, b = color.b;
    float max = float(std::fmax(std::fmax(r, g), b));
    float min = float(std::fmin(std::fmin(r, g), b));
    float l = (max + min) / 2;
    double h = l, s = l;
    // When all three components are equal, the colour is a grey, with hue and saturation 0.
    if (max == min)
    {
        h = 0;
        s = 0;
    }
    else
    {
        float d = max - min;
        // Example (1, 0, 0): max is 1 and min is 0, so l is 0.5 and d is 1. Since l is not above
        // 0.5, s = 1/1 = 1.
        s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
        // The largest component picks the sextant. Adding 6 when g < b keeps a red-dominant hue
        // from going negative. Example (0, 0, 1): h = 0 + 4, and 4/6 gives a hue of about 0.667.
        if (double(max) == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (double(max) == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    *hue = h;
    *saturation = s;
    *lightness = l;
    *alpha = color.a;
}

double ZelColor_getLightness(ZelColor color)
{
    // This is the same lightness as HSL, taken from the components as they are, with no clamping.
    return double(largestOf(color) + smallestOf(color)) / 2;
}

ZelText ZelColor_getHex(ZelColor color, bool includeAlpha)
{
    // Ten bytes hold "#rrggbbaa" and its terminator. eightBit keeps each byte in 0..255, so every
    // field is exactly two digits.
    char text[10];
    if (includeAlpha)
        snprintf(text, sizeof text, "#%02x%02x%02x%02x", eightBit(color.r), eightBit(color.g), eightBit(color.b),
                 eightBit(color.a));
    else
        snprintf(text, sizeof text, "#%02x%02x%02x", eightBit(color.r), eightBit(color.g), eightBit(color.b));
    return ZelText_make(text);
}

ZelColor ZelColor_premultiply(ZelColor c)
{
    return ZelColor{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

double ZelColor_brightness(ZelColor color, int32_t kind)
{
    // Every kind works on the premultiplied colour. For example, white at alpha 0.5 gives 0.5 for
    // kind 3.
    ZelColor c = ZelColor_premultiply(color);
    switch (kind)
    {
        case 0:
            return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        case 1:
            return pow(0.2126 * pow(c.r, 2.2) + 0.7152 * pow(c.g, 2.2) + 0.0722 * pow(c.b, 2.2), 1 / 2.2);
        case 2:
            return double(largestOf(c) + smallestOf(c)) / 2;
        case 3:
            return double(c.r + c.g + c.b) / 3;
        case 4:
            return largestOf(c);
        case 5:
            return smallestOf(c);
        case 6:
            return c.r;
        case 7:
            return c.g;
        case 8:
            return c.b;
        default:
            return c.a;
    }
}

bool ZelColor_isOpaque(ZelColor color)
{
    // An alpha above 1 also counts as opaque.
    return double(color.a) >= 1;
}

bool ZelColor_areAllOpaque(ZelList_ZelColor colors)
{
    uint64_t count = ZelListGetCount_ZelColor(colors);
    // An empty list counts as not all opaque.
    if (!count)
        return false;
    const ZelColor *data = ZelListGetData_ZelColor(colors);
    for (uint64_t i = 0; i < count; ++i)
        if (!ZelColor_isOpaque(data[i]))
            return false;
    return true;
}

ZelColor ZelColor_average(ZelList_ZelColor colors)
{
    uint64_t count = ZelListGetCount_ZelColor(colors);
    const ZelColor *data = ZelListGetData_ZelColor(colors);
    float R = 0, G = 0, B = 0, A = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        // Each colour's red, green and blue are weighted by its alpha. Example: opaque red with
        // fully transparent blue gives (1, 0, 0, 0.5).
        R += data[i].r * data[i].a;
        G += data[i].g * data[i].a;
        B += data[i].b * data[i].a;
        A += data[i].a;
    }
    // An empty list, or one whose total alpha is below 0.00001, gives transparent black. This also
    // avoids dividing by a zero count.
    if (double(A) < 0.00001)
        return ZelColor{0, 0, 0, 0};
    return ZelColor{R / A, G / A, B / A, A / float(count)};
}

bool ZelColor_areEqual(ZelColor a, ZelColor b)
{
    return ZelReal_areEqual(a.r, b.r) && ZelReal_areEqual(a.g, b.g) && ZelReal_areEqual(a.b, b.b) &&
           ZelReal_areEqual(a.a, b.a);
}

bool ZelColor_areEqualWithinTolerance(ZelColor a, ZelColor b, float tolerance)
{
    float differences[] = {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
    for (float d : differences)
        if (!(double(std::fabs(d)) <= double(tolerance)))
            return false;
    return true;
}

bool ZelColor_isLessThan(ZelColor a, ZelColor b)
{
    const float ca[] = {a.r, a.g, a.b, a.a}, cb[] = {b.r, b.g, b.b, b.a};
    // Colours are ordered component by component: r, then g, then b, then a. The first component
    // that differs decides, and equal colours are not less than each other.
    for (int i = 0; i < 4; ++i)
    {
        if (ca[i] < cb[i])
            return true;
        if (cb[i] < ca[i])
            return false;
    }
    return false;
}

ZelColor ZelColor_makeFromJson(struct json_object *js)
{
    ZelColor c{0, 0, 0, 1};
    if (json_object_is_type(js, json_type_string))
        return readText(json_object_get_string(js));
    if (json_object_is_type(js, json_type_array))
    {
        float *components[] = {&c.r, &c.g, &c.b, &c.a};
        size_t n = json_object_array_length(js);
        // Extra array elements are ignored and missing ones keep the defaults. For example, [1, 0,
        // 0] gives opaque red.
        for (size_t i = 0; i < 4 && i < n; ++i)
            *components[i] = float(json_object_get_double(json_object_array_get_idx(js, i)));
        return c;
    }
    if (json_object_is_type(js, json_type_object))
    {
        static const char *const keys[] = {"r", "g", "b", "a"};
        float *components[] = {&c.r, &c.g, &c.b, &c.a};
        for (int i = 0; i < 4; ++i)
        {
            json_object *member = nullptr;
            // A missing key keeps its default, so {"r": 1} gives opaque red.
            if (json_object_object_get_ex(js, keys[i], &member))
                *components[i] = float(ZelReal_makeFromJson(member));
        }
    }
    return c;
}

struct json_object *ZelColor_getJson(ZelColor value)
{
    // All four keys are always written, so the object branch of makeFromJson reads the result
    // back.
    json_object *js = json_object_new_object();
    json_object_object_add(js, "r", ZelReal_getJson(value.r));
    json_object_object_add(js, "g", ZelReal_getJson(value.g));
    json_object_object_add(js, "b", ZelReal_getJson(value.b));
    json_object_object_add(js, "a", ZelReal_getJson(value.a));
    return js;
}

char *ZelColor_getString(ZelColor value)
{
    return ZEL_TYPE_GET_STRING(ZelColor, value);
}

char *ZelColor_getShortSummary(ZelColor c)
{
    // The swatch uses the clamped 8-bit values. The numbers after it are the raw components, shown
    // with two decimals.
    return ZelText_format("<span style='background-color:#%02x%02x%02x;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span> "
                          "%4.02f, %4.02f, %4.02f, %4.02f",
                          eightBit(c.r), eightBit(c.g), eightBit(c.b), double(c.r), double(c.g), double(c.b),
                          double(c.a));
}

char *ZelColor_getSummary(ZelColor c)
{
    ZelText hex = ZelColor_getHex(c, false);
    // Both hex texts are held for this scope, because the format below reads them.
    ZelRetainForScope(hex);
    ZelText hexWithAlpha = ZelColor_getHex(c, true);
    ZelRetainForScope(hexWithAlpha);
    // The Hex row shows the eight-digit form only when alpha is below 1.
    return ZelText_format(
        "<style> th,td { text-align: right; } td { font-weight: normal; } .left { text-align: left; } </style> "
        "<table cellspacing=6> <tr> <td class='left'><span style='background-color:%s;'>"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span></td> <th>Red</th> <th>Green</th> <th>Blue</th> <th>Alpha</th> </tr>\n"
        " <tr> <th>Normalized:</th> <td width=40>%4.03f</td> <td width=40>%4.03f</td> <td width=40>%4.03f</td> "
        "<td width=40>%4.03f</td> </tr>\n"
        " <tr> <th>8-bit:</th> <td>%d</td> <td>%d</td> <td>%d</td> <td>%d</td> </tr>\n"
        " <tr> <th>Hex:</th> <td class='left' colspan=4>&nbsp;<code>%s</code></td> </tr> </table>",
        hex, double(c.r), double(c.g), double(c.b), double(c.a), eightBit(c.r), eightBit(c.g), eightBit(c.b),
        eightBit(c.a), c.a < 1 ? hexWithAlpha : hex);
}

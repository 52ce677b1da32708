/*
 * Builds the JSON, string, summary and allowed-value functions for the colour-depth enumeration
 * from one table. It also maps a GL base format and a depth to the GL internal format that stores
 * them. The macro-generated functions read the `table` of names, and 8 bits is the fallback value.
 * The summary and internal-format functions switch on the value directly, not through the table.
 */
#include "type/ZelImageColorDepth.h"

#include <cstdlib>

#include "framework/gl/ZelGlPool.h"
#include "type/ZelEnumeration.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelImageColorDepth.h"

// Registers the type as a module, with metadata that lists the text, GL pool and list modules as
// dependencies.
ZEL_MODULE(ZelImageColorDepth,
           "{\"title\":\"Image Color Depth\",\"description\":\"An image's color bit-depth\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelText\",\"ZelGlPool\",\"ZelList_ZelImageColorDepth\"]}")

namespace {

// Each entry pairs a depth with the JSON name that is read and written for it.
constexpr ZelEnumerationEntry entries[] = {
    {ZelImageColorDepth_8, "8bpc", ""},
    {ZelImageColorDepth_16, "16bpc", ""},
    {ZelImageColorDepth_32, "32bpc", ""},
};
// ZelImageColorDepth_8 is the fallback value. The two ZelEnumerationOutside arguments choose what
// is produced for values outside the table.
constexpr ZelEnumeration table(entries, ZelImageColorDepth_8, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesDefault);

}  // namespace

ZEL_ENUMERATION_DEFINE_MAKE_FROM_JSON(ZelImageColorDepth, table)
ZEL_ENUMERATION_DEFINE_GET_JSON(ZelImageColorDepth, table)
ZEL_ENUMERATION_DEFINE_GET_STRING(ZelImageColorDepth)
ZEL_ENUMERATION_DEFINE_GET_ALLOWED_VALUES(ZelImageColorDepth, table)

char *ZelImageColorDepth_getSummary(ZelImageColorDepth value)
{
    // Starts at 0, so a value outside the three cases gives "0 bits per channel".
    int bits = 0;
    switch (value)
    {
        case ZelImageColorDepth_8: bits = 8; break;
        case ZelImageColorDepth_16: bits = 16; break;
        case ZelImageColorDepth_32: bits = 32; break;
    }
    // For example, ZelImageColorDepth_16 gives "16 bits per channel".
    return ZelText_format("%d bits per channel", bits);
}

GLuint ZelImageColorDepth_getGlInternalFormat(GLuint baseFormat, ZelImageColorDepth depth)
{
    // One row per group of base formats: the internal formats for 8-bit unsigned, 16-bit float and
    // 32-bit float channels.
    struct Row
    {
        GLuint eightBits, sixteenBits, thirtyTwoBits;
    };
    Row row;
    switch (baseFormat)
    {
    case GL_RGB:
    case GL_BGR:
    // BGR and 4:2:2 YCbCr have no alpha channel, so they share the RGB row.
    case GL_YCBCR_422_APPLE:
        row = {GL_RGB, GL_RGB16F_ARB, GL_RGB32F_ARB};
        break;
    case GL_RGBA:
    case GL_BGRA:
        row = {GL_RGBA, GL_RGBA16F_ARB, GL_RGBA32F_ARB};
        break;
    case GL_LUMINANCE:
        row = {GL_LUMINANCE8, GL_LUMINANCE16F_ARB, GL_LUMINANCE32F_ARB};
        break;
    case GL_LUMINANCE_ALPHA:
        row = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA32F_ARB};
        break;
    default:
    {
        // ZelGl_stringForConstant allocates the name, which is freed right after logging.
        char *name = ZelGl_stringForConstant(baseFormat);
        ZelLogHere("Error: Unknown baseFormat %x (%s)", baseFormat, name);
        free(name);
        // An unknown base format falls back to 8-bit RGB at every depth.
        return GL_RGB;
    }
    }
    switch (depth)
    {
    case ZelImageColorDepth_16:
        return row.sixteenBits;
    case ZelImageColorDepth_32:
        return row.thirtyTwoBits;
    // Takes ZelImageColorDepth_8 and any value outside the enum. For example, GL_BGRA at
    // ZelImageColorDepth_16 gives GL_RGBA16F_ARB.
    default:
        return row.eightBits;
    }
}

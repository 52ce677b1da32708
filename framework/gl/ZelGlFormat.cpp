/*
 * Describes the GL pixel formats the libraries know with one constant table, and answers questions
 * about a format by a linear search of it. Each query finds the row whose format matches and reads
 * one column. For a format that is not listed it falls back to a fixed default: unsigned byte, 4
 * channels, 4 bytes a pixel, no alpha. Client byte counts come from a second table of component
 * types, multiplied by the format's channel count unless the type packs a whole pixel into one
 * word. ZelGl_stringForConstant turns any GLenum into a heap string, trying format names first,
 * then the other constant names, then hexadecimal. All tables are constant, so the calls share no
 * changing state and need no particular order.
 */
#include "framework/gl/ZelGlFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Short aliases that keep the rows of the formats table aligned in columns. Nothing outside that
// table uses them.
constexpr GLenum UB = GL_UNSIGNED_BYTE;
constexpr GLenum US = GL_UNSIGNED_SHORT;
constexpr GLenum UI = GL_UNSIGNED_INT;
constexpr GLenum HALF = GL_HALF_FLOAT;
constexpr GLenum FLOAT = GL_FLOAT;
// The client type of the GL_RGBA and GL_BGRA rows, so ZelGlTexture_getType answers it for those
// formats. ZelGlFormat_getClientBytesPerPixel counts it as one packed 4-byte pixel rather than 4
// components of 4 bytes each.
constexpr GLenum REV8888 = GL_UNSIGNED_INT_8_8_8_8_REV;

// Expands to two initializers, the constant and its spelling as a string literal. Each row's
// format and name therefore come from one token and cannot disagree, and ZelGl_stringForConstant
// hands out that name.
#define ZEL_GL_FORMAT(f) f, #f

// clang-format off
//  format                                        base                  type    ch bpp alpha  depth  integer storage                   read back              bits
const ZelGlFormat formats[] = {
    // Client formats (most serve as unsized internal formats too).
    {ZEL_GL_FORMAT(GL_RED),                       GL_RED,               UB,      1, 1, false, false, false, GL_RED,                   0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG),                        GL_RG,                UB,      2, 2, false, false, false, GL_RG,                    0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGB),                       GL_RGB,               UB,      3, 3, false, false, false, GL_RGB,                   GL_RGB, UB,             8},
    {ZEL_GL_FORMAT(GL_BGR),                       GL_BGR,               UB,      3, 3, false, false, false, GL_RGB8,                  GL_BGR, UB,             0},
    {ZEL_GL_FORMAT(GL_RGBA),                      GL_RGBA,              REV8888, 4, 4, true,  false, false, GL_RGBA,                  GL_RGBA, UB,            8},
    {ZEL_GL_FORMAT(GL_BGRA),                      GL_BGRA,              REV8888, 4, 4, true,  false, false, GL_RGBA8,                 GL_BGRA, UB,            8},
    {ZEL_GL_FORMAT(GL_ALPHA),                     GL_ALPHA,             UB,      1, 1, true,  false, false, GL_ALPHA,                 0, 0,                   0},
    {ZEL_GL_FORMAT(GL_LUMINANCE),                 GL_LUMINANCE,         UB,      1, 1, false, false, false, GL_LUMINANCE,             GL_LUMINANCE, UB,       0},
    {ZEL_GL_FORMAT(GL_LUMINANCE_ALPHA),           GL_LUMINANCE_ALPHA,   UB,      2, 2, true,  false, false, GL_LUMINANCE_ALPHA,       GL_LUMINANCE_ALPHA, UB, 0},
    {ZEL_GL_FORMAT(GL_DEPTH_COMPONENT),           GL_DEPTH_COMPONENT,   US,      1, 4, false, true,  false, GL_DEPTH_COMPONENT24,     0, 0,                   16},
    {ZEL_GL_FORMAT(GL_RED_INTEGER),               GL_RED_INTEGER,       UB,      1, 1, false, false, true,  GL_RED_INTEGER,           0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG_INTEGER),                GL_RG_INTEGER,        UB,      2, 2, false, false, true,  GL_RG_INTEGER,            0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGB_INTEGER),               GL_RGB_INTEGER,       UB,      3, 3, false, false, true,  GL_RGB_INTEGER,           0, 0,                   0},
    {ZEL_GL_FORMAT(GL_BGR_INTEGER),               GL_BGR_INTEGER,       UB,      3, 3, false, false, true,  GL_BGR_INTEGER,           0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGBA_INTEGER),              GL_RGBA_INTEGER,      UB,      4, 4, true,  false, true,  GL_RGBA_INTEGER,          0, 0,                   0},
    {ZEL_GL_FORMAT(GL_BGRA_INTEGER),              GL_BGRA_INTEGER,      UB,      4, 4, true,  false, true,  GL_BGRA_INTEGER,          0, 0,                   0},

    // Sized colour formats.
    {ZEL_GL_FORMAT(GL_ALPHA8),                    GL_ALPHA,             UB,      1, 1, true,  false, false, GL_ALPHA8,                0, 0,                   0},
    {ZEL_GL_FORMAT(GL_LUMINANCE8),                GL_LUMINANCE,         UB,      1, 1, false, false, false, GL_LUMINANCE8,            0, 0,                   8},
    {ZEL_GL_FORMAT(GL_LUMINANCE8_ALPHA8),         GL_LUMINANCE_ALPHA,   UB,      2, 2, true,  false, false, GL_LUMINANCE8_ALPHA8,     0, 0,                   8},
    {ZEL_GL_FORMAT(GL_LUMINANCE16F_ARB),          GL_LUMINANCE,         HALF,    1, 2, false, false, false, GL_LUMINANCE16F_ARB,      0, 0,                   16},
    {ZEL_GL_FORMAT(GL_LUMINANCE_ALPHA16F_ARB),    GL_LUMINANCE_ALPHA,   HALF,    2, 4, true,  false, false, GL_LUMINANCE_ALPHA16F_ARB, 0, 0,                  16},
    {ZEL_GL_FORMAT(GL_LUMINANCE32F_ARB),          GL_LUMINANCE,         FLOAT,   1, 4, false, false, false, GL_LUMINANCE32F_ARB,      0, 0,                   32},
    {ZEL_GL_FORMAT(GL_LUMINANCE_ALPHA32F_ARB),    GL_LUMINANCE_ALPHA,   FLOAT,   2, 8, true,  false, false, GL_LUMINANCE_ALPHA32F_ARB, 0, 0,                  32},
    {ZEL_GL_FORMAT(GL_R8),                        GL_RED,               UB,      1, 1, false, false, false, GL_R8,                    0, 0,                   0},
    {ZEL_GL_FORMAT(GL_R16),                       GL_RED,               US,      1, 2, false, false, false, GL_R16,                   GL_RED, US,             0},
    {ZEL_GL_FORMAT(GL_R16F),                      GL_RED,               HALF,    1, 2, false, false, false, GL_R16F,                  0, 0,                   0},
    {ZEL_GL_FORMAT(GL_R32F),                      GL_RED,               FLOAT,   1, 4, false, false, false, GL_R32F,                  0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG8),                       GL_RG,                UB,      2, 2, false, false, false, GL_RG8,                   0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG16),                      GL_RG,                US,      2, 4, false, false, false, GL_RG16,                  0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG16F),                     GL_RG,                HALF,    2, 4, false, false, false, GL_RG16F,                 0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RG32F),                     GL_RG,                FLOAT,   2, 8, false, false, false, GL_RG32F,                 0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGB8),                      GL_RGB,               UB,      3, 3, false, false, false, GL_RGB8,                  0, 0,                   0},
    {ZEL_GL_FORMAT(GL_SRGB8),                     GL_RGB,               UB,      3, 3, false, false, false, GL_SRGB8,                 0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGB16),                     GL_RGB,               US,      3, 6, false, false, false, GL_RGB16,                 0, 0,                   16},
    {ZEL_GL_FORMAT(GL_RGB16F_ARB),                GL_RGB,               HALF,    3, 6, false, false, false, GL_RGB16F_ARB,            0, 0,                   16},
    {ZEL_GL_FORMAT(GL_RGB32F_ARB),                GL_RGB,               FLOAT,   3, 12, false, false, false, GL_RGB32F_ARB,           0, 0,                   32},
    {ZEL_GL_FORMAT(GL_RGBA8),                     GL_RGBA,              UB,      4, 4, true,  false, false, GL_RGBA8,                 0, 0,                   8},
    {ZEL_GL_FORMAT(GL_SRGB8_ALPHA8),              GL_RGBA,              UB,      4, 4, true,  false, false, GL_SRGB8_ALPHA8,          0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGB10_A2),                  GL_RGBA,              GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, true, false, false, GL_RGB10_A2, 0, 0,      0},
    {ZEL_GL_FORMAT(GL_RGBA16),                    GL_RGBA,              US,      4, 8, true,  false, false, GL_RGBA16,                0, 0,                   16},
    {ZEL_GL_FORMAT(GL_RGBA16F_ARB),               GL_RGBA,              HALF,    4, 8, true,  false, false, GL_RGBA16F_ARB,           GL_BGRA, HALF,          16},
    {ZEL_GL_FORMAT(GL_RGBA32F_ARB),               GL_RGBA,              FLOAT,   4, 16, true, false, false, GL_RGBA32F_ARB,           GL_BGRA, FLOAT,         32},

    // Integer formats. A CPU copy "in GL_RGBA16I_EXT" is a 16-bit BGRA copy of any colour image.
    {ZEL_GL_FORMAT(GL_RGBA8I),                    GL_RGBA_INTEGER,      GL_BYTE, 4, 4, true,  false, true,  GL_RGBA8I,                0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGBA8UI),                   GL_RGBA_INTEGER,      UB,      4, 4, true,  false, true,  GL_RGBA8UI,               0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGBA16I_EXT),               GL_RGBA_INTEGER,      GL_SHORT, 4, 8, true, false, true,  GL_RGBA16I_EXT,           GL_BGRA, US,            0},
    {ZEL_GL_FORMAT(GL_RGBA16UI),                  GL_RGBA_INTEGER,      US,      4, 8, true,  false, true,  GL_RGBA16UI,              0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGBA32I),                   GL_RGBA_INTEGER,      GL_INT,  4, 16, true, false, true,  GL_RGBA32I,               0, 0,                   0},
    {ZEL_GL_FORMAT(GL_RGBA32UI),                  GL_RGBA_INTEGER,      UI,      4, 16, true, false, true,  GL_RGBA32UI,              0, 0,                   0},

    // Depth formats.
    {ZEL_GL_FORMAT(GL_DEPTH_COMPONENT16),         GL_DEPTH_COMPONENT,   US,      1, 2, false, true,  false, GL_DEPTH_COMPONENT16,     GL_DEPTH_COMPONENT, US, 0},
    {ZEL_GL_FORMAT(GL_DEPTH_COMPONENT24),         GL_DEPTH_COMPONENT,   UI,      1, 4, false, true,  false, GL_DEPTH_COMPONENT24,     0, 0,                   0},
    {ZEL_GL_FORMAT(GL_DEPTH_COMPONENT32),         GL_DEPTH_COMPONENT,   UI,      1, 4, false, true,  false, GL_DEPTH_COMPONENT32,     0, 0,                   0},
    {ZEL_GL_FORMAT(GL_DEPTH_COMPONENT32F),        GL_DEPTH_COMPONENT,   FLOAT,   1, 4, false, true,  false, GL_DEPTH_COMPONENT32F,    0, 0,                   0},

    // Compressed formats: their blocks are counted as a byte a pixel.
    {ZEL_GL_FORMAT(GL_COMPRESSED_RGB_S3TC_DXT1_EXT),  GL_RGB,           UB,      3, 1, false, false, false, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,  0, 0,           8},
    {ZEL_GL_FORMAT(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT), GL_RGBA,          UB,      4, 1, true,  false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0,           0},
    {ZEL_GL_FORMAT(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), GL_RGBA,          UB,      4, 1, true,  false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0,           0},
    {ZEL_GL_FORMAT(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), GL_RGBA,          UB,      4, 1, true,  false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0,           8},
};
// clang-format on

#undef ZEL_GL_FORMAT

/// Bytes of one component of a client type, or of a whole pixel for the packed types.
struct TypeSize
{
    // Matched against the `type` argument of ZelGlFormat_getClientBytesPerPixel, which stops at
    // the first row with this value.
    GLenum type;
    // Bytes of one component, or of the whole pixel when packed. For example,
    // GL_UNSIGNED_SHORT_5_6_5 is 2 for all three components together.
    uint8_t bytes;
    // When true, `bytes` is the answer as it stands and the format's channel count is ignored.
    // When false, it is multiplied by that count.
    bool packed;
};

// Each type appears once, so the order of rows does not change any answer. A type missing from
// this table makes ZelGlFormat_getClientBytesPerPixel answer 0 whatever the format.
const TypeSize typeSizes[] = {
    {GL_UNSIGNED_BYTE, 1, false},
    {GL_BYTE, 1, false},
    {GL_UNSIGNED_SHORT, 2, false},
    {GL_SHORT, 2, false},
    {GL_HALF_FLOAT, 2, false},
    {GL_UNSIGNED_INT, 4, false},
    {GL_INT, 4, false},
    {GL_FLOAT, 4, false},
    {GL_UNSIGNED_INT_8_8_8_8, 4, true},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 4, true},
    {GL_UNSIGNED_INT_10_10_10_2, 4, true},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 4, true},
    {GL_UNSIGNED_SHORT_5_6_5, 2, true},
    {GL_UNSIGNED_SHORT_5_6_5_REV, 2, true},
    {GL_UNSIGNED_SHORT_4_4_4_4, 2, true},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true},
    {GL_UNSIGNED_SHORT_5_5_5_1, 2, true},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true},
};

// Pairs a GLenum with its spelled name, for constants that are not formats. It is used only by
// ZelGl_stringForConstant.
struct ConstantName
{
    GLenum value;
    // Points at a string literal. ZelGl_stringForConstant returns a strdup copy of it, never this
    // pointer.
    const char *name;
};

// The same stringizing trick as ZEL_GL_FORMAT. The rows for 0 and 1 are written by hand, so every
// constant whose value is 0 or 1 in standard GL (GL_POINTS, GL_LINES, GL_FALSE, GL_TRUE) prints as
// GL_ZERO or GL_ONE.
#define ZEL_GL_NAME(c) {c, #c}

// The names of the other constants; the formats' are in their table. Where several names share
// a value, the first one listed wins.
const ConstantName constantNames[] = {
    {0, "GL_ZERO"},
    {1, "GL_ONE"},
    ZEL_GL_NAME(GL_LINE_LOOP),
    ZEL_GL_NAME(GL_LINE_STRIP),
    ZEL_GL_NAME(GL_TRIANGLES),
    ZEL_GL_NAME(GL_TRIANGLE_STRIP),
    ZEL_GL_NAME(GL_TRIANGLE_FAN),
    ZEL_GL_NAME(GL_LESS),
    ZEL_GL_NAME(GL_EQUAL),
    ZEL_GL_NAME(GL_LEQUAL),
    ZEL_GL_NAME(GL_GREATER),
    ZEL_GL_NAME(GL_GEQUAL),
    ZEL_GL_NAME(GL_ALWAYS),
    ZEL_GL_NAME(GL_SRC_COLOR),
    ZEL_GL_NAME(GL_ONE_MINUS_SRC_COLOR),
    ZEL_GL_NAME(GL_SRC_ALPHA),
    ZEL_GL_NAME(GL_ONE_MINUS_SRC_ALPHA),
    ZEL_GL_NAME(GL_DST_ALPHA),
    ZEL_GL_NAME(GL_ONE_MINUS_DST_ALPHA),
    ZEL_GL_NAME(GL_DST_COLOR),
    ZEL_GL_NAME(GL_ONE_MINUS_DST_COLOR),
    ZEL_GL_NAME(GL_FRONT),
    ZEL_GL_NAME(GL_BACK),
    ZEL_GL_NAME(GL_FRONT_AND_BACK),
    ZEL_GL_NAME(GL_INVALID_ENUM),
    ZEL_GL_NAME(GL_INVALID_VALUE),
    ZEL_GL_NAME(GL_INVALID_OPERATION),
    ZEL_GL_NAME(GL_STACK_OVERFLOW),
    ZEL_GL_NAME(GL_STACK_UNDERFLOW),
    ZEL_GL_NAME(GL_OUT_OF_MEMORY),
    ZEL_GL_NAME(GL_INVALID_FRAMEBUFFER_OPERATION),
    ZEL_GL_NAME(GL_CW),
    ZEL_GL_NAME(GL_CCW),
    ZEL_GL_NAME(GL_CULL_FACE),
    ZEL_GL_NAME(GL_DEPTH_TEST),
    ZEL_GL_NAME(GL_BLEND),
    ZEL_GL_NAME(GL_TEXTURE_1D),
    ZEL_GL_NAME(GL_TEXTURE_2D),
    ZEL_GL_NAME(GL_BYTE),
    ZEL_GL_NAME(GL_UNSIGNED_BYTE),
    ZEL_GL_NAME(GL_SHORT),
    ZEL_GL_NAME(GL_UNSIGNED_SHORT),
    ZEL_GL_NAME(GL_INT),
    ZEL_GL_NAME(GL_UNSIGNED_INT),
    ZEL_GL_NAME(GL_FLOAT),
    ZEL_GL_NAME(GL_DOUBLE),
    ZEL_GL_NAME(GL_HALF_FLOAT),
    ZEL_GL_NAME(GL_COLOR_INDEX),
    ZEL_GL_NAME(GL_STENCIL_INDEX),
    ZEL_GL_NAME(GL_GREEN),
    ZEL_GL_NAME(GL_BLUE),
    ZEL_GL_NAME(GL_NEAREST),
    ZEL_GL_NAME(GL_LINEAR),
    ZEL_GL_NAME(GL_NEAREST_MIPMAP_NEAREST),
    ZEL_GL_NAME(GL_LINEAR_MIPMAP_NEAREST),
    ZEL_GL_NAME(GL_NEAREST_MIPMAP_LINEAR),
    ZEL_GL_NAME(GL_LINEAR_MIPMAP_LINEAR),
    ZEL_GL_NAME(GL_TEXTURE_MAG_FILTER),
    ZEL_GL_NAME(GL_TEXTURE_MIN_FILTER),
    ZEL_GL_NAME(GL_TEXTURE_WRAP_S),
    ZEL_GL_NAME(GL_TEXTURE_WRAP_T),
    ZEL_GL_NAME(GL_REPEAT),
    ZEL_GL_NAME(GL_FUNC_ADD),
    ZEL_GL_NAME(GL_MIN),
    ZEL_GL_NAME(GL_MAX),
    ZEL_GL_NAME(GL_FUNC_SUBTRACT),
    ZEL_GL_NAME(GL_FUNC_REVERSE_SUBTRACT),
    ZEL_GL_NAME(GL_UNSIGNED_INT_8_8_8_8),
    ZEL_GL_NAME(GL_TEXTURE_3D),
    ZEL_GL_NAME(GL_CLAMP_TO_BORDER),
    ZEL_GL_NAME(GL_CLAMP_TO_EDGE),
    ZEL_GL_NAME(GL_UNSIGNED_SHORT_5_6_5),
    ZEL_GL_NAME(GL_UNSIGNED_INT_8_8_8_8_REV),
    ZEL_GL_NAME(GL_MIRRORED_REPEAT),
    ZEL_GL_NAME(GL_TEXTURE0),
    ZEL_GL_NAME(GL_TEXTURE_RECTANGLE),
    ZEL_GL_NAME(GL_TEXTURE_CUBE_MAP),
    ZEL_GL_NAME(GL_ARRAY_BUFFER),
    ZEL_GL_NAME(GL_ELEMENT_ARRAY_BUFFER),
    ZEL_GL_NAME(GL_STREAM_DRAW),
    ZEL_GL_NAME(GL_STATIC_DRAW),
    ZEL_GL_NAME(GL_DYNAMIC_DRAW),
    ZEL_GL_NAME(GL_FRAGMENT_SHADER),
    ZEL_GL_NAME(GL_VERTEX_SHADER),
    ZEL_GL_NAME(GL_FLOAT_VEC2),
    ZEL_GL_NAME(GL_FLOAT_VEC3),
    ZEL_GL_NAME(GL_FLOAT_VEC4),
    ZEL_GL_NAME(GL_INT_VEC2),
    ZEL_GL_NAME(GL_INT_VEC3),
    ZEL_GL_NAME(GL_INT_VEC4),
    ZEL_GL_NAME(GL_BOOL),
    ZEL_GL_NAME(GL_FLOAT_MAT2),
    ZEL_GL_NAME(GL_FLOAT_MAT3),
    ZEL_GL_NAME(GL_FLOAT_MAT4),
    ZEL_GL_NAME(GL_SAMPLER_2D),
    ZEL_GL_NAME(GL_SAMPLER_CUBE),
    ZEL_GL_NAME(GL_SAMPLER_2D_RECT),
    ZEL_GL_NAME(GL_FRAMEBUFFER_COMPLETE),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_UNSUPPORTED),
    ZEL_GL_NAME(GL_COLOR_ATTACHMENT0),
    ZEL_GL_NAME(GL_DEPTH_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER),
    ZEL_GL_NAME(GL_RENDERBUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE),
    ZEL_GL_NAME(GL_GEOMETRY_SHADER),
    ZEL_GL_NAME(GL_TEXTURE_2D_MULTISAMPLE),
};

#undef ZEL_GL_NAME

}  // namespace

// Scans the whole table on every call and returns the first row whose format equals the argument.
// The pointer is into static storage, stays valid for the process, and must not be freed. It is
// nullptr for an unlisted value, which each query below turns into its own default.
const ZelGlFormat *ZelGlFormat_find(GLenum format)
{
    for (const ZelGlFormat &f : formats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// A view of every row in table order (client, sized, integer, depth, then compressed formats),
// over the static array itself, so nothing is copied or allocated.
std::span<const ZelGlFormat> ZelGlFormat_getAll(void)
{
    return formats;
}

// For example, GL_RGB with GL_UNSIGNED_SHORT gives 2 × 3 = 6, while GL_RGBA with
// GL_UNSIGNED_INT_8_8_8_8_REV is packed and gives 4. An unlisted format with an unpacked type uses
// the default of 4 channels, so GL_FLOAT gives 16.
uint64_t ZelGlFormat_getClientBytesPerPixel(GLenum format, GLenum type)
{
    for (const TypeSize &t : typeSizes)
        if (t.type == type)
            return t.packed ? t.bytes : uint64_t(t.bytes) * ZelGlTexture_getChannelCount(format);
    // The answer for a type not in typeSizes, even when the format is known.
    return 0;
}

// The table's client type for uploading into or reading from a format. For example, GL_RGBA gives
// GL_UNSIGNED_INT_8_8_8_8_REV and GL_DEPTH_COMPONENT gives GL_UNSIGNED_SHORT.
GLenum ZelGlTexture_getType(GLenum format)
{
    const ZelGlFormat *f = ZelGlFormat_find(format);
    // An unlisted format is treated as bytes.
    return f ? f->type : GLenum(GL_UNSIGNED_BYTE);
}

// The number of components a pixel of the format has. Compressed rows count 3 or 4, the channels
// they decode to.
uint8_t ZelGlTexture_getChannelCount(GLenum format)
{
    const ZelGlFormat *f = ZelGlFormat_find(format);
    // An unlisted format is assumed to have four channels. This also drives the multiplier in
    // ZelGlFormat_getClientBytesPerPixel.
    return f ? f->channels : 4;
}

// Bytes of one pixel in the format's storage. Compressed formats count 1, and GL_RGBA16F_ARB gives
// 8.
uint8_t ZelGlTexture_getBytesPerPixelForInternalFormat(GLenum internalFormat)
{
    const ZelGlFormat *f = ZelGlFormat_find(internalFormat);
    // An unlisted internal format is assumed to take 4 bytes.
    return f ? f->bytesPerPixel : 4;
}

// The bytes a pixel takes when the channels of `format` are stored at the per-channel width of
// `internalFormat`. For example, GL_RGBA16F_ARB (8 bytes over 4 channels, so 2 each) with GL_RG
// gives 2 × 2 = 4.
uint8_t ZelGlTexture_getBytesPerPixel(GLenum internalFormat, GLenum format)
{
    unsigned internalChannels = ZelGlTexture_getChannelCount(internalFormat);
    // Integer division rounds down. DXT1 RGB gives 1 / 3 = 0, and GL_RGB10_A2 gives 4 / 4 = 1.
    unsigned bytesPerChannel = ZelGlTexture_getBytesPerPixelForInternalFormat(internalFormat) / internalChannels;
    // A width of 0 from a compressed format becomes 1, so the answer is never 0 for a format with
    // channels.
    if (bytesPerChannel == 0)
        bytesPerChannel = 1;
    // For listed formats the width is at most 4 and the channel count at most 4, so the product is
    // at most 16 and fits the uint8_t.
    return uint8_t(ZelGlTexture_getChannelCount(format) * bytesPerChannel);
}

// Whether the format's table row marks it as having alpha. Luminance-alpha, alpha-only and
// RGBA-based rows all count.
bool ZelGlTexture_formatHasAlphaChannel(GLenum internalFormat)
{
    const ZelGlFormat *f = ZelGlFormat_find(internalFormat);
    // Unlike the other queries, an unlisted format defaults to having no alpha.
    return f && f->alpha;
}

// Always returns a new heap string that the caller frees with free(). It is NULL only when strdup
// cannot allocate.
char *ZelGl_stringForConstant(GLenum constant)
{
    // Format names are tried first, so a value found in both tables prints with its format name.
    if (const ZelGlFormat *f = ZelGlFormat_find(constant))
        return strdup(f->name);
    for (const ConstantName &c : constantNames)
        if (c.value == constant)
            return strdup(c.name);
    // Large enough for "0x", the up to 8 hex digits of a 32-bit GLenum, and the terminator. For
    // example, 0xffffffff needs 11 bytes.
    char buffer[16];
    snprintf(buffer, sizeof buffer, "0x%x", constant);
    // The fallback string lives on the stack, so it is copied to the heap like the table names.
    // Every result therefore has the same ownership.
    return strdup(buffer);
}

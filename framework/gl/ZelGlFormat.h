#pragma once
// The facts about GL pixel formats, in one table: every module that needs to know how many
// channels a format has, how large its pixels are, whether it holds alpha, depth or integers,
// what storage a texture of it gets, or how a CPU copy in it is read, looks the format up
// here. Also the symbolic names of GL constants.
//
// A row serves a format both as a client format (what pixels in memory are laid out as) and
// as an internal format (what a texture stores), where it is both.
#include <cstdint>
#include <span>

#include "framework/gl/ZelGl.h"

struct ZelGlFormat
{
    GLenum format;
    const char *name;     ///< the symbolic name, as ZelGl_stringForConstant gives it
    GLenum baseFormat;    ///< the client format that uploads and reads pixels of it
    GLenum type;          ///< the client data type that goes with it
    uint8_t channels;
    uint8_t bytesPerPixel;  ///< of its storage (1 for the compressed formats)
    bool alpha;
    bool depth;
    bool integer;
    GLenum storageFormat;  ///< what a texture of it is made with (a sized format where GL needs one)
    /// How a CPU copy of an image in this format is read: the format and type the texture is
    /// read as (0: an image cannot be copied in this format).
    GLenum readBackFormat;
    GLenum readBackType;
    /// The colour depth an image of this internal format has, in bits per channel (0: none).
    uint8_t imageBitsPerChannel;
};

/// The row of a format or internal format, or NULL for one the table does not know.
const ZelGlFormat *ZelGlFormat_find(GLenum format);

/// Every row.
std::span<const ZelGlFormat> ZelGlFormat_getAll(void);

/// Bytes of one pixel in client memory for a format and type (the packed types hold a whole
/// pixel); 0 for an unknown type.
uint64_t ZelGlFormat_getClientBytesPerPixel(GLenum format, GLenum type);

/// The pixel data type for a format: GL_UNSIGNED_INT_8_8_8_8_REV for GL_BGRA and GL_RGBA,
/// GL_UNSIGNED_SHORT for GL_DEPTH_COMPONENT, the component type of a sized internal format,
/// GL_UNSIGNED_BYTE for the others.
GLenum ZelGlTexture_getType(GLenum format);

/// Channels of a format or internal format (4 when unknown).
uint8_t ZelGlTexture_getChannelCount(GLenum format);

/// Bytes per pixel: the format's channels times the internal format's bytes per channel.
uint8_t ZelGlTexture_getBytesPerPixel(GLenum internalFormat, GLenum format);

/// Bytes per pixel of an internal format's storage (4 when unknown).
uint8_t ZelGlTexture_getBytesPerPixelForInternalFormat(GLenum internalFormat);

/// Whether an internal format has an alpha channel.
bool ZelGlTexture_formatHasAlphaChannel(GLenum internalFormat);

/// A new text (the caller frees it with free()) with the symbolic name of a GL constant, such as
/// "GL_TEXTURE_2D" or "GL_RGBA16F_ARB"; an unknown value gives its hexadecimal form ("0x1234").
char *ZelGl_stringForConstant(GLenum constant);

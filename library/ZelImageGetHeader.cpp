#include "library/ZelImageGetHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// What a header says, or why it is refused.
struct Header
{
    uint64_t width = 0, height = 0;
    std::string problem;  // empty when the header was read and its fields are allowed
};

Header refused(std::string problem)
{
    Header h;
    h.problem = std::move(problem);
    return h;
}

Header sized(uint64_t width, uint64_t height)
{
    Header h;
    h.width = width;
    h.height = height;
    return h;
}

/// Bounds-checked reads from the file's bytes; a read past the end gives 0 and marks the
/// reader short.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t length) : data(data), length(length) {}

    bool has(uint64_t at, uint64_t count) const { return at <= length && count <= length - at; }
    size_t size() const { return length; }
    bool matches(uint64_t at, const char *text) const
    {
        size_t n = strlen(text);
        return has(at, n) && memcmp(data + at, text, n) == 0;
    }

    uint32_t u8(uint64_t at) { return take(at, 1) ? data[at] : 0; }
    uint32_t u16be(uint64_t at) { return take(at, 2) ? uint32_t(data[at]) << 8 | data[at + 1] : 0; }
    uint32_t u16le(uint64_t at) { return take(at, 2) ? uint32_t(data[at + 1]) << 8 | data[at] : 0; }
    uint32_t u32be(uint64_t at) { return take(at, 4) ? u16be(at) << 16 | u16be(at + 2) : 0; }
    uint32_t u32le(uint64_t at) { return take(at, 4) ? u16le(at + 2) << 16 | u16le(at) : 0; }
    uint64_t u64be(uint64_t at) { return take(at, 8) ? uint64_t(u32be(at)) << 32 | u32be(at + 4) : 0; }

    /// Whether every read so far lay inside the bytes.
    bool complete() const { return !shortRead; }

private:
    bool take(uint64_t at, uint64_t count)
    {
        if (has(at, count))
            return true;
        shortRead = true;
        return false;
    }

    const uint8_t *data;
    size_t length;
    bool shortRead = false;
};

const Header truncatedHeader = refused("The image's header is cut short.");

// Formats read here: those FreeImage reads only whole, and those whose header fields it trusts.
// Each reader gives the size of what FreeImage allocates for the first image (frame, page) of
// the file.

/// PSD: FreeImage reads the header alone, but does not check its depth and channel count, and
/// takes the lengths of the sections before the pixels as they come.
Header readPsd(Bytes b)
{
    uint32_t version = b.u16be(4), channels = b.u16be(12), height = b.u32be(14), width = b.u32be(18),
             depth = b.u16be(22);
    if (!b.complete())
        return truncatedHeader;
    if (version != 1 && version != 2)
        return refused("The PSD header's version " + std::to_string(version) + " is neither 1 nor 2.");
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return refused("The PSD header's depth of " + std::to_string(depth) +
                       " bits is none of 1, 8, 16 and 32.");
    if (channels < 1 || channels > 56)
        return refused("The PSD header's " + std::to_string(channels) + " channels are not 1 to 56.");
    // Colour-mode data, image resources, then layer and mask information (a longer length in
    // the large-document form): none runs past the end of the file.
    uint64_t at = 26;
    for (int section = 0; section < 3; ++section)
    {
        bool wide = section == 2 && version == 2;
        uint64_t sectionLength = wide ? b.u64be(at) : b.u32be(at);
        at += wide ? 8 : 4;
        if (!b.complete() || !b.has(at, sectionLength))
            return refused("A section of the PSD file runs past its end.");
        at += sectionLength;
    }
    return sized(width, height);
}

Header readGif(Bytes b)
{
    uint32_t packed = b.u8(10);
    if (!b.complete())
        return truncatedHeader;
    uint64_t at = 13;
    if (packed & 0x80)
        at += 3u << ((packed & 7) + 1);  // the global colour table
    while (b.has(at, 1))
    {
        uint32_t introducer = b.u8(at);
        if (introducer == 0x2c)  // image descriptor: left, top, width, height
        {
            uint32_t width = b.u16le(at + 5), height = b.u16le(at + 7);
            if (!b.complete())
                return truncatedHeader;
            return sized(width, height);
        }
        if (introducer != 0x21)  // anything but an extension ends the search
            break;
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        while (b.has(at, 1) && b.u8(at) != 0)
            at += 1 + b.u8(at);
        at += 1;
    }
    return refused("The GIF file holds no image.");
}

Header readSgi(Bytes b)
{
    uint32_t storage = b.u8(2), bytesPerChannel = b.u8(3), dimension = b.u16be(4), width = b.u16be(6),
             height = b.u16be(8), channels = b.u16be(10);
    if (!b.complete())
        return truncatedHeader;
    if (storage > 1 || dimension < 1 || dimension > 3)
        return refused("The SGI header is not one of an image.");
    if (bytesPerChannel != 1 && bytesPerChannel != 2)
        return refused("The SGI header's " + std::to_string(bytesPerChannel) +
                       " bytes a channel are neither 1 nor 2.");
    if (dimension < 3)
        channels = 1;
    if (channels < 1 || channels > 4)
        return refused("The SGI header's " + std::to_string(channels) + " channels are not 1 to 4.");
    return sized(width, dimension == 1 ? 1 : height);
}

Header readDds(Bytes b)
{
    uint32_t height = b.u32le(12), width = b.u32le(16);
    if (!b.complete())
        return truncatedHeader;
    return sized(width, height);
}

/// IFF: the bitmap header chunk of an ILBM or PBM form.
Header readIff(Bytes b)
{
    if (!b.matches(8, "ILBM") && !b.matches(8, "PBM "))
        return refused("The IFF file holds no bitmap.");
    for (uint64_t at = 12; b.has(at, 8);)
    {
        uint64_t chunkLength = b.u32be(at + 4);
        if (b.matches(at, "BMHD"))
        {
            uint32_t width = b.u16be(at + 8), height = b.u16be(at + 10), planes = b.u8(at + 16);
            if (!b.complete())
                return truncatedHeader;
            if (!(planes >= 1 && planes <= 8) && planes != 24 && planes != 32)
                return refused("The IFF bitmap header's " + std::to_string(planes) +
                               " planes are not 1 to 8, 24 or 32.");
            return sized(width, height);
        }
        if (b.matches(at, "BODY"))
            break;
        at += 8 + chunkLength + (chunkLength & 1);
    }
    return refused("The IFF file has no bitmap header before its pixels.");
}

/// A JPEG 2000 code stream: the image size and components of its SIZ marker.
Header readJ2kCodeStream(Bytes b, uint64_t at)
{
    if (b.u16be(at) != 0xff4f || b.u16be(at + 2) != 0xff51)
        return b.complete() ? refused("The JPEG 2000 code stream does not start with its size marker.")
                            : truncatedHeader;
    uint32_t right = b.u32be(at + 8), bottom = b.u32be(at + 12), left = b.u32be(at + 16), top = b.u32be(at + 20),
             components = b.u16be(at + 40);
    if (!b.complete())
        return truncatedHeader;
    if (left >= right || top >= bottom)
        return refused("The JPEG 2000 size marker gives an empty image.");
    if (components < 1 || components > 4)
        return refused("The JPEG 2000 image has " + std::to_string(components) + " components, not 1 to 4.");
    for (uint32_t c = 0; c < components; ++c)
    {
        uint32_t bits = (b.u8(at + 42 + 3 * c) & 0x7f) + 1;
        if (!b.complete())
            return truncatedHeader;
        if (bits > 16)
            return refused("A JPEG 2000 component has " + std::to_string(bits) + " bits, more than 16.");
    }
    return sized(right - left, bottom - top);
}

Header readJ2k(Bytes b)
{
    return readJ2kCodeStream(b, 0);
}

/// JP2: boxes; the code stream box holds what is decoded.
Header readJp2(Bytes b)
{
    for (uint64_t at = 0; b.has(at, 8);)
    {
        uint64_t boxLength = b.u32be(at), headerLength = 8;
        if (boxLength == 1)
        {
            boxLength = b.u64be(at + 8);
            headerLength = 16;
        }
        if (b.matches(at + 4, "jp2c"))
            return readJ2kCodeStream(b, at + headerLength);
        if (boxLength < headerLength || !b.has(at, boxLength) || !b.complete())
            break;  // the last box (length 0), or a broken one
        at += boxLength;
    }
    return refused("The JP2 file holds no code stream.");
}

/// The size and depth of a PNG or JNG header chunk (IHDR, JHDR) at `at`.
Header readImageHeaderChunk(Bytes b, uint64_t at)
{
    bool png = b.matches(at + 4, "IHDR");
    uint64_t width = b.u32be(at + 8), height = b.u32be(at + 12);
    uint32_t depth = b.u8(at + (png ? 16 : 17));
    if (!b.complete())
        return truncatedHeader;
    if (png && depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return refused("The PNG header's depth of " + std::to_string(depth) + " bits is none of 1, 2, 4, 8 and 16.");
    if (!png && depth != 8 && depth != 12 && depth != 20)
        return refused("The JNG header's depth of " + std::to_string(depth) + " bits is none of 8, 12 and 20.");
    return sized(width, height);
}

/// Whether every chunk of a PNG-family file from `at` on lies inside it: FreeImage's JNG and MNG
/// readers allocate a chunk's length before they read it.
bool chunksFit(Bytes b, uint64_t at)
{
    while (b.has(at, 1))
    {
        uint64_t chunkLength = b.u32be(at);
        if (!b.complete() || chunkLength > 0x7fffffff || !b.has(at, 12 + chunkLength))
            return false;
        if (b.matches(at + 4, "IEND") || b.matches(at + 4, "MEND"))
            return true;
        at += 12 + chunkLength;  // length, type, data, CRC
    }
    return true;
}

/// JNG: its header chunk comes first. FreeImage reads the header alone only as far as the JPEG
/// stream inside, which need not be the size the header gives.
Header readJng(Bytes b)
{
    if (!b.matches(12, "JHDR"))
        return b.has(12, 4) ? refused("The JNG file does not start with its header chunk.") : truncatedHeader;
    if (!chunksFit(b, 8))
        return refused("A chunk of the JNG file runs past its end.");
    return readImageHeaderChunk(b, 8);
}

/// MNG: the frame size of its header chunk and the size of the first PNG or JNG image in it.
Header readMng(Bytes b)
{
    if (!b.matches(12, "MHDR"))
        return b.has(12, 4) ? refused("The MNG file does not start with its header chunk.") : truncatedHeader;
    if (!chunksFit(b, 8))
        return refused("A chunk of the MNG file runs past its end.");
    uint64_t frameWidth = b.u32be(16), frameHeight = b.u32be(20);
    for (uint64_t at = 8; b.has(at, 8);)
    {
        if (b.matches(at + 4, "IHDR") || b.matches(at + 4, "JHDR"))
        {
            Header h = readImageHeaderChunk(b, at);
            if (h.problem.empty())
                h = sized(std::max(h.width, frameWidth), std::max(h.height, frameHeight));
            return h;
        }
        at += 12 + uint64_t(b.u32be(at));  // length, type, data, CRC
    }
    return b.complete() ? refused("The MNG file holds no image.") : truncatedHeader;
}

/// ICO: the first icon of the directory, a PNG or a bitmap, whose rows (its height counts the
/// colour rows and the mask rows) must all lie inside the icon's bytes: FreeImage copies as
/// many as the bitmap header gives.
Header readIco(Bytes b)
{
    uint32_t count = b.u16le(4);
    uint64_t resourceLength = b.u32le(6 + 8), offset = b.u32le(6 + 12);
    if (!b.complete())
        return truncatedHeader;
    if (count == 0)
        return refused("The ICO file holds no icon.");
    if (!b.has(offset, resourceLength))
        return refused("The ICO file's first icon runs past its end.");
    if (b.matches(offset, "\x89PNG\r\n\x1a\n"))
        return b.matches(offset + 12, "IHDR") ? readImageHeaderChunk(b, offset + 8)
                                              : refused("The ICO file's PNG icon has no header chunk.");
    uint64_t infoSize = b.u32le(offset), colorsUsed = b.u32le(offset + 32);
    int32_t width = int32_t(b.u32le(offset + 4)), height = int32_t(b.u32le(offset + 8));
    uint32_t bits = b.u16le(offset + 14);
    if (!b.complete())
        return truncatedHeader;
    if (infoSize < 40 || width <= 0 || height <= 0)
        return refused("The ICO file's first icon has no bitmap header.");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refused("The ICO file's first icon has " + std::to_string(bits) +
                       " bits a pixel, none of 1, 4, 8, 16, 24 and 32.");
    uint64_t paletteSize = bits <= 8 ? (colorsUsed ? colorsUsed : uint64_t(1) << bits) : 0;
    if (bits <= 8 && paletteSize > (uint64_t(1) << bits))
        return refused("The ICO file's first icon has more colours than its depth allows.");
    uint64_t rows = uint64_t(height) / 2;
    uint64_t colourRow = (uint64_t(width) * bits + 31) / 32 * 4, maskRow = (uint64_t(width) + 31) / 32 * 4;
    if (infoSize + paletteSize * 4 + (colourRow + maskRow) * rows > resourceLength)
        return refused("The ICO file's first icon is shorter than its header says.");
    return sized(uint64_t(width), rows);
}

/// PNM (PBM, PGM, PPM): the magic, then the width, the height and (but for bitmaps) the largest
/// sample value, decimal numbers each after white space or comments. FreeImage reads any digits
/// after any bytes and lets large numbers wrap, and decodes past the image it allocated for them.
Header readPnm(Bytes b)
{
    uint32_t kind = b.u8(1) - '0';
    if (!b.complete() || kind < 1 || kind > 6)
        return refused("The PNM file's magic number is none of P1 to P6.");
    uint64_t values[3] = {0, 0, 0};
    int count = kind == 1 || kind == 4 ? 2 : 3;
    if (count == 2)
        values[2] = 1;  // a bitmap's samples are bits
    uint64_t at = 2;
    for (int i = 0; i < count; ++i)
    {
        bool separated = false;
        while (b.has(at, 1))
        {
            uint32_t c = b.u8(at);
            if (c == '#')
                while (b.has(at, 1) && b.u8(at) != '\n' && b.u8(at) != '\r')
                    ++at;
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
                ++at;
            else
                break;
            separated = true;
        }
        int digits = 0;
        while (b.has(at, 1) && b.u8(at) >= '0' && b.u8(at) <= '9' && digits < 10)
            values[i] = values[i] * 10 + (b.u8(at++) - '0'), ++digits;
        if (!b.has(at, 1))
            return truncatedHeader;
        uint32_t after = b.u8(at);
        if (!separated || digits == 0 || (after >= '0' && after <= '9'))
            return refused("The PNM header's numbers are not decimal numbers set apart by white space.");
    }
    if (values[2] < 1 || values[2] > 65535)
        return refused("The PNM header's largest value " + std::to_string(values[2]) + " is not 1 to 65535.");
    return sized(values[0], values[1]);
}

/// TGA: the identification field and the colour map that follow the header, and the footer of
/// the newer form, lie inside the file (FreeImage sizes the pixel data as what is left over, and
/// a negative size crashed it).
Header readTga(Bytes b)
{
    uint32_t idLength = b.u8(0), mapType = b.u8(1), type = b.u8(2), mapLength = b.u16le(5), mapEntryBits = b.u8(7),
             width = b.u16le(12), height = b.u16le(14), depth = b.u8(16);
    if (!b.complete())
        return truncatedHeader;
    if (mapType > 1 || !((type >= 1 && type <= 3) || (type >= 9 && type <= 11)))
        return refused("The TGA header is not one of an image.");
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return refused("The TGA header's depth of " + std::to_string(depth) + " bits is none of 8, 15, 16, 24 and 32.");
    uint64_t mapBytes = mapType ? uint64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    uint64_t footer = b.size() >= 26 && b.matches(b.size() - 18, "TRUEVISION-XFILE.") ? 26 : 0;
    if (!b.has(18, idLength + mapBytes + footer))
        return refused("The TGA file's identification and colour map run past its end.");
    return sized(width, height);
}

/// The bit depths FreeImage gives each image type.
bool isDepthOfType(FREE_IMAGE_TYPE type, unsigned bitsPerPixel)
{
    switch (type)
    {
    case FIT_BITMAP:
        return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
               bitsPerPixel == 24 || bitsPerPixel == 32;
    case FIT_UINT16:
    case FIT_INT16:
        return bitsPerPixel == 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
        return bitsPerPixel == 32;
    case FIT_DOUBLE:
    case FIT_RGBA16:
        return bitsPerPixel == 64;
    case FIT_RGB16:
        return bitsPerPixel == 48;
    case FIT_RGBF:
        return bitsPerPixel == 96;
    case FIT_RGBAF:
    case FIT_COMPLEX:
        return bitsPerPixel == 128;
    default:
        return false;
    }
}

/// The header as FreeImage reads it without the pixels.
Header readWithFreeImage(FREE_IMAGE_FORMAT format, const uint8_t *data, size_t length)
{
    FIMEMORY *stream = FreeImage_OpenMemory(const_cast<BYTE *>(data), DWORD(length));
    FIBITMAP *bitmap = FreeImage_LoadFromMemory(format, stream, FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(stream);
    if (!bitmap)
        return refused("Failed to read image.");  // as a whole read would say
    Header h = sized(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
    FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    FreeImage_Unload(bitmap);
    if (!isDepthOfType(type, bitsPerPixel))
        return refused("The image's header gives " + std::to_string(bitsPerPixel) + " bits a pixel, which its " +
                       FreeImage_GetFormatFromFIF(format) + " pixel type does not have.");
    return h;
}

/// The header as read here, for the formats that are; `read` false for the others.
Header readHere(FREE_IMAGE_FORMAT format, Bytes b, bool &read)
{
    read = true;
    switch (format)
    {
    case FIF_PSD: return readPsd(b);
    case FIF_JNG: return readJng(b);
    case FIF_ICO: return readIco(b);
    case FIF_TARGA: return readTga(b);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return readPnm(b);
    case FIF_GIF: return readGif(b);
    case FIF_SGI: return readSgi(b);
    case FIF_DDS: return readDds(b);
    case FIF_IFF: return readIff(b);
    case FIF_J2K: return readJ2k(b);
    case FIF_JP2: return readJp2(b);
    case FIF_MNG: return readMng(b);
    case FIF_KOALA: return sized(320, 200);  // the one size the format has
    case FIF_XBM: return refused("XBM images aren't read: the decoder never returns from one that ends early.");
    default:
        read = false;
        return Header();
    }
}

/// Whether the header may be decoded; logs why not.
bool isAcceptable(const Header &h, const char *url, uint64_t largestDrawable)
{
    if (!h.problem.empty())
    {
        ZelLogHere("Error: '%s': %s", url, h.problem.c_str());
        return false;
    }
    if (h.width == 0 || h.height == 0)
    {
        ZelLogHere("Error: '%s': The image is %llu x %llu pixels: it has none.", url, (unsigned long long)h.width,
                   (unsigned long long)h.height);
        return false;
    }
    if (h.width > ZelImageGet_maxSide || h.height > ZelImageGet_maxSide || h.width * h.height > ZelImageGet_maxPixels)
    {
        ZelLogHere("Error: '%s': The image is %llu x %llu pixels; images are read up to %llu pixels a side and %llu "
                   "megapixels.",
                   url, (unsigned long long)h.width, (unsigned long long)h.height,
                   (unsigned long long)ZelImageGet_maxSide, (unsigned long long)(ZelImageGet_maxPixels >> 20));
        return false;
    }
    if (largestDrawable && (h.width > largestDrawable || h.height > largestDrawable))
    {
        ZelLogHere("Error: '%s': The image is %llu x %llu pixels; the renderer draws images up to %llu pixels a side.",
                   url, (unsigned long long)h.width, (unsigned long long)h.height,
                   (unsigned long long)largestDrawable);
        return false;
    }
    return true;
}

}  // namespace

bool ZelImageGet_checkHeader(FREE_IMAGE_FORMAT format, const uint8_t *data, size_t length, const char *url,
                             uint64_t largestDrawable)
{
    bool readHereFirst = false;
    Header here = readHere(format, Bytes(data, length), readHereFirst);
    if (readHereFirst && !isAcceptable(here, url, largestDrawable))
        return false;
    // Formats FreeImage can read the header of alone are read by it as well, once their own
    // fields are known to be sound.
    if (readHereFirst && !FreeImage_FIFSupportsNoPixels(format))
        return true;
    if (!FreeImage_FIFSupportsNoPixels(format))
        return isAcceptable(refused(std::string(FreeImage_GetFormatFromFIF(format)) +
                                    " images aren't read: their size can't be checked before they are decoded."),
                            url, largestDrawable);
    return isAcceptable(readWithFreeImage(format, data, length), url, largestDrawable);
}

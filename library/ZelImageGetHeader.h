#pragma once
// Private to image loading: an image's header is read and checked before anything is decoded.
// Image files come from a folder anyone can drop files into and from URLs, and a decoder
// allocates what the header asks for: a 21-byte PPM header asks for 21 GB.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

/// The largest side a texture can have.
constexpr uint64_t ZelImageGet_maxSide = 65535;
/// The most pixels an image may have (256 megapixels, 16384 x 16384).
constexpr uint64_t ZelImageGet_maxPixels = uint64_t(16384) * 16384;
/// The most bytes an image file or response may hold (512 MiB): more than any image within the
/// pixel limit needs compressed, and fetched whole before the header is looked at.
constexpr uint64_t ZelImageGet_maxFileBytes = uint64_t(512) << 20;

/// Whether the image of `format` in the `length` bytes at `data` may be decoded: its header
/// gives a size within the limits above, no side longer than `largestDrawable` (the most the
/// renderer can draw; 0: no such limit) and a bit depth its format has. When not, logs why,
/// naming `url`. FreeImage reads the header where it can read one alone; the formats it can
/// only read whole (and PSD, whose header fields it does not check) are read here.
bool ZelImageGet_checkHeader(FREE_IMAGE_FORMAT format, const uint8_t *data, size_t length, const char *url,
                             uint64_t largestDrawable);

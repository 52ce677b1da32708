/*
 * Converts bytes to Base64 text with "=" padding and back. Encoding takes three bytes at a time as
 * a 24-bit group and emits four alphabet characters, padding a short tail. Decoding gathers 6-bit
 * values from valueOf four at a time into three bytes, skips newlines and backslashes, and stops
 * at the first byte outside the alphabet. Both return malloc'd buffers that the caller frees.
 */
#include "type/ZelBase64.h"

#include <cstdlib>
#include <cstring>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelBase64, "{\"title\":\"ZelBase64\"}")

namespace {

// The index is the 6-bit value: 0–25 capitals, 26–51 small letters, 52–61 digits, then + and /;
// valueOf inverts it.
const char base64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The value of a Base64 character, or -1 for any other byte.
int valueOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

char *ZelBase64_encode(int64_t length, const unsigned char *bytes)
{
    // Empty or null input still returns a freeable empty string.
    if (length <= 0 || !bytes)
        return static_cast<char *>(calloc(1, 1));
    uint64_t n = uint64_t(length);
    // Four characters for each started group of three, plus the terminator: 5 bytes make 2 groups,
    // so 9 bytes.
    char *text = static_cast<char *>(malloc((n + 2) / 3 * 4 + 1));
    char *out = text;
    uint64_t i = 0;
    for (; i + 3 <= n; i += 3)
    {
        uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *out++ = base64_chars[group >> 18 & 63];
        *out++ = base64_chars[group >> 12 & 63];
        *out++ = base64_chars[group >> 6 & 63];
        *out++ = base64_chars[group & 63];
    }
    // One leftover byte fills 8 of 12 bits, giving two characters and two "="; two leftover bytes
    // fill 16 of 18 bits, giving three characters and one "=".
    if (n - i == 1)
    {
        uint32_t group = uint32_t(bytes[i]) << 16;
        *out++ = base64_chars[group >> 18 & 63];
        *out++ = base64_chars[group >> 12 & 63];
        *out++ = '=';
        *out++ = '=';
    }
    else if (n - i == 2)
    {
        uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        *out++ = base64_chars[group >> 18 & 63];
        *out++ = base64_chars[group >> 12 & 63];
        *out++ = base64_chars[group >> 6 & 63];
        *out++ = '=';
    }
    *out = '\0';
    return text;
}

unsigned char *ZelBase64_decode(const char *text, int64_t *outputLength)
{
    size_t length = text ? strlen(text) : 0;
    // At most three bytes per four characters; one spare byte keeps the buffer non-NULL.
    unsigned char *bytes = static_cast<unsigned char *>(malloc(length / 4 * 3 + 3));
    size_t produced = 0;
    uint32_t group = 0;
    int collected = 0;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Skipped, so wrapped or escaped text still decodes.
        if (c == '\n' || c == '\\')
            continue;
        int value = valueOf(c);
        if (value < 0)
            break;  // "=" and every other foreign byte end the input
        group = group << 6 | uint32_t(value);
        if (++collected == 4)
        {
            bytes[produced++] = uint8_t(group >> 16);
            bytes[produced++] = uint8_t(group >> 8);
            bytes[produced++] = uint8_t(group);
            group = 0;
            collected = 0;
        }
    }
    // Three leftover characters hold 18 bits, which is two bytes plus 2 spare bits, hence the
    // shifts by 10 and 2. Two characters hold 12 bits, one byte once 4 are dropped. A lone
    // character's 6 bits make no byte and are lost.
    if (collected == 3)
    {
        bytes[produced++] = uint8_t(group >> 10);
        bytes[produced++] = uint8_t(group >> 2);
    }
    else if (collected == 2)
        bytes[produced++] = uint8_t(group >> 4);
    // outputLength may be null when the caller needs no count.
    if (outputLength)
        *outputLength = int64_t(produced);
    return bytes;
}

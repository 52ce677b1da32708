#pragma once
// Base64 (RFC 4648, standard alphabet) for data values and "data:" URLs.
#include <cstdint>

/// The Base64 text of `length` bytes: padded with "=", no line breaks. A plain allocation
/// that the caller frees; zero (or a negative count of) bytes give "".
char *ZelBase64_encode(int64_t length, const unsigned char *bytes);

/// The bytes of Base64 text. Line feeds and backslashes are skipped; the first "=" or any
/// other foreign byte ends the input. A plain allocation (never NULL) that the caller frees;
/// `outputLength` receives the number of bytes.
unsigned char *ZelBase64_decode(const char *text, int64_t *outputLength);

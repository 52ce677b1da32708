#pragma once
// Status codes of platform services (32-bit status and error codes) as English sentences for
// log messages.
#include <cstdint>

extern "C" {

/// The sentence for a known code; otherwise the code's four bytes (most significant first)
/// between single quotes when all four are printable in the current locale, else the code in
/// signed decimal. A new allocation that the caller frees with `free`.
char *ZelOsStatus_getText(int32_t status);
}

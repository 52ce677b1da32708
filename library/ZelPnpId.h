#pragma once
// Display vendor names: the company that registered the manufacturer id of a display's EDID
// (three letters in 5-bit fields, 1 = "A"), from the PNP ID registry.
#include <cstdint>

extern "C" {

/// The registered vendor name of an EDID manufacturer id (bits 14-10, 9-5 and 4-0 give the
/// three characters, 0x40 plus the field; bit 15 takes no part), else the three characters
/// themselves. A new string from the C allocator that the caller frees.
char *ZelPnpId_getString(uint16_t manufacturerId);
}

/*
 * Unpacks the three 5-bit letter fields of an EDID manufacturer id and binary-searches the vendor
 * table for them. It returns a new copy of the registered name, or the three letters formatted as
 * a new text when no entry matches.
 */
#include "library/ZelPnpId.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "floor/ZelModule.h"
#include "type/ZelText.h"

ZEL_MODULE(ZelPnpId, "{\"title\":\"Plug and Play IDs\",\"dependencies\":[\"ZelText\"]}")

namespace {

struct Vendor
{
    const char *code;
    const char *name;
};

// Sorted by code.
constexpr Vendor vendors[] = {
#include "ZelPnpIdTable.inc"
};

}  // namespace

char *ZelPnpId_getString(uint16_t manufacturerId)
{
    char code[4] = {char(0x40 + ((manufacturerId >> 10) & 0x1f)), char(0x40 + ((manufacturerId >> 5) & 0x1f)),
                    char(0x40 + (manufacturerId & 0x1f)), 0};
    // lower_bound needs the table sorted by strcmp on code; an entry out of order would go
    // unfound.
    const Vendor *found = std::lower_bound(std::begin(vendors), std::end(vendors), code,
                                           [](const Vendor &v, const char *c) { return strcmp(v.code, c) < 0; });
    if (found != std::end(vendors) && strcmp(found->code, code) == 0)
        return strdup(found->name);
    return ZelText_format("%c%c%c", code[0], code[1], code[2]);
}

// Texts made from raw bytes, and every text operation over them with positions, lengths and
// rules taken from the input.
#include <vector>

#include "ZelFuzz.h"
#include "tests/support/ZelTestHeld.h"
#include "type/ZelText.h"
#include "type/ZelTextCase.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelText.h"

namespace {

using Held = ZelTestHeld<ZelText>;

/// Makes a text by one of the byte readers.
ZelText makeText(FuzzedDataProvider &in)
{
    // Each text takes at most 256 bytes, fewer once the input runs out, and the three texts draw
    // their bytes in turn.
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 256));
    // Chooses one of five readers; 4 falls to the default case, which reads the bytes as a C
    // string.
    switch (in.ConsumeIntegralInRange(0, 4))
    {
    case 0: return ZelText_makeFromData(bytes.data(), bytes.size());
    case 1: return ZelText_makeWithMaxLength(bytes.data(), bytes.size());
    case 2:
    {
        // The string keeps any NUL bytes, but c_str hands the reader only the bytes before the
        // first one.
        std::string s(bytes.begin(), bytes.end());
        return ZelText_makeFromMacRoman(s.c_str());
    }
    case 3:
    {
        std::vector<uint32_t> values;
        // Groups the bytes four at a time as little-endian values and drops a tail of fewer than
        // four: six bytes give one value, and 41 00 00 00 gives 0x41.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            values.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                             uint32_t(bytes[i + 3]) << 24);
        return ZelText_makeFromUtf32(values.data(), values.size());
    }
    default:
    {
        std::string s(bytes.begin(), bytes.end());
        return ZelText_make(s.c_str());
    }
    }
}

void consume(ZelText text)
{
    ZelText_retain(text);
    ZelText_release(text);
}

void operate(FuzzedDataProvider &in)
{
    Held a(makeText(in)), b(makeText(in)), c(makeText(in));
    // Positions run from -4 to 300, past both ends of any text made here, so negative and
    // out-of-range starts and lengths are reached.
    auto position = [&] { return in.ConsumeIntegralInRange<int32_t>(-4, 300); };

    ZelText_length(a);
    ZelText_byteCount(a);
    ZelFuzz_free(ZelText_getSummary(a));
    ZelFuzz_free(ZelText_getString(a));
    ZelText_areEqual(a, b);
    ZelText_isLessThan(a, b);
    ZelText_isLessThanCaseInsensitive(a, b);
    ZelText_isLessThanNumeric(a, b);
    consume(ZelText_substring(a, position(), position()));
    // The three texts are joined in the order a, b, c.
    ZelText parts[] = {a, b, c};
    consume(ZelText_append(parts, 3));
    consume(ZelText_replace(a, b, c));
    consume(ZelText_insert(a, position(), b));
    consume(ZelText_removeAt(a, position(), position()));
    consume(ZelText_truncateWithEllipsis(a, position(), in.ConsumeIntegralInRange<int32_t>(-1, 3)));
    ZelText_findFirstOccurrence(a, b, in.ConsumeIntegralInRange<uint64_t>(0, 300));
    ZelText_findLastOccurrence(a, b);
    ZelList_ZelInteger found = ZelText_findOccurrences(a, b);
    ZelList_ZelInteger_retain(found);
    ZelList_ZelInteger_release(found);

    bool includeEmpty = in.ConsumeBool();
    uint64_t count = 0;
    ZelText *split = ZelText_split(a, b, includeEmpty, &count);
    ZelList_ZelText list = ZelListCreate_ZelText();
    ZelList_ZelText_retain(list);
    // The count parts go into the list one by one; the array holding them is then given back with
    // free.
    for (uint64_t i = 0; i < count; ++i)
    {
        ZelListAppendValue_ZelText(list, split[i]);  // the parts come unretained
    }
    free(split);
    consume(ZelText_appendWithSeparator(list, c, in.ConsumeBool()));
    ZelList_ZelText_release(list);

    // The rule's first field is taken from 0 to 5, the second from a flag.
    ZelTextMatchRule rule{in.ConsumeIntegralInRange<int32_t>(0, 5), in.ConsumeBool()};
    ZelText_compare(a, rule, b);
    // The case is chosen from 0 to 4.
    consume(ZelText_changeCase(a, ZelTextCase(in.ConsumeIntegralInRange<uint32_t>(0, 4))));
    consume(ZelText_trim(a));
    uint64_t valueCount = 0;
    // The values buffer is freed with free, and the count it reports is not used.
    free(ZelText_getUtf32Values(a, &valueCount));
}

}  // namespace

ZEL_FUZZ_PROVIDER_TARGET(operate)

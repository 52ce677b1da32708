/*
 * Checks that ZelUuid's summary and JSON keep the bytes in stored order, that reading JSON is
 * lenient and never fails, and that made UUIDs differ. bytesOf copies the 16 bytes into a vector
 * so gtest can compare and print them, and counting fills bytes 0 to 15 so any reordering shows.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "type/ZelUuid.h"
#include "type/list/ZelList_ZelUuid.h"

namespace {

std::vector<int> bytesOf(ZelUuid u)
{
    return std::vector<int>(std::begin(u.bytes), std::end(u.bytes));
}

ZelUuid counting()
{
    ZelUuid u;
    for (int i = 0; i < 16; ++i)
        u.bytes[i] = uint8_t(i);
    return u;
}

}  // namespace

TEST(Uuid, SummaryAndJsonKeepByteOrder)
{
    ZelUuid zero = {};
    EXPECT_EQ(ZelTest_take(ZelUuid_getSummary(zero)), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(ZelTest_take(ZelUuid_getString(zero)), "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");

    ZelUuid bytes = counting();
    EXPECT_EQ(ZelTest_take(ZelUuid_getSummary(bytes)), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(ZelTest_take(ZelUuid_getString(bytes)), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]");

    ZelUuid high;
    // 0xab bytes check that values above 127 come back unchanged.
    memset(high.bytes, 0xab, sizeof high.bytes);
    json_object *js = ZelUuid_getJson(high);
    EXPECT_EQ(bytesOf(ZelUuid_makeFromJson(js)), bytesOf(high));
    json_object_put(js);
}

TEST(Uuid, ReadsJson)
{
    std::vector<int> zeros(16, 0);
    // Anything but an array reads as all zeros; short arrays are padded with zeros and items past
    // 16 ignored; numbers keep their low byte (256 → 0, 511 → 255, -1 → 255), "7" reads as 7, 2.9
    // as 2 and null as 0.
    struct Case
    {
        const char *json;  // "" is absent JSON
        std::vector<int> expected;
    } cases[] = {
        {"", zeros},
        {"null", zeros},
        {"{\"uuid\": [1, 2]}", zeros},
        {"\"00010203-0405-0607-0809-0a0b0c0d0e0f\"", zeros},
        {"[1, 2, 3]", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[256, -1, 511, \"7\", 2.9, null]", {0, 255, 255, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]", bytesOf(counting())},
    };
    for (const Case &c : cases)
    {
        json_object *js = *c.json ? json_tokener_parse(c.json) : nullptr;
        EXPECT_EQ(bytesOf(ZelUuid_makeFromJson(js)), c.expected) << c.json;
        json_object_put(js);
    }
}

TEST(Uuid, MadeUuidsDiffer)
{
    ZelUuid a = ZelUuid_make(), b = ZelUuid_make();
    EXPECT_NE(bytesOf(a), bytesOf(b));
    std::string summary = ZelTest_take(ZelUuid_getSummary(a));
    // 36 = 32 hex digits and 4 hyphens.
    EXPECT_EQ(summary.size(), 36u);
    EXPECT_EQ(summary.find_first_not_of("0123456789abcdef-"), std::string::npos) << summary;
}

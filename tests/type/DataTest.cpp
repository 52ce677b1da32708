/*
 * Checks the byte-buffer value: text, JSON and the no-data case become ZelData, which is then
 * summarised, written back to JSON, copied to text, compared and ordered. HeldData lets go of the
 * parsed JSON before any check runs, so every check works on data read out of JSON that is already
 * gone.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>
#include <string>

#include "ZelTestSupport.h"
#include "type/ZelData.h"

namespace {

/// Data made from JSON text (NULL for no JSON), released at the end of the scope.
struct HeldData
{
    // Holds one reference: each constructor retains it and the destructor releases it.
    ZelData data;
    explicit HeldData(const char *jsonText)
    {
        json_object *js = jsonText ? json_tokener_parse(jsonText) : nullptr;
        data = ZelData_makeFromJson(js);
        json_object_put(js);
        ZelData_retain(data);
    }
    explicit HeldData(ZelData d) : data(d) { ZelData_retain(data); }
    ~HeldData() { ZelData_release(data); }
};

}  // namespace

TEST(Data, EmptyBufferAndNoDataDiffer)
{
    HeldData empty("\"\"");
    // An empty JSON string gives a real buffer pointer with size zero; a null pointer is kept for
    // no data at all.
    ASSERT_NE(empty.data.data, nullptr);
    EXPECT_EQ(empty.data.size, 0);
    EXPECT_EQ(ZelTest_take(ZelData_getSummary(empty.data)), "0 bytes of data");
    EXPECT_EQ(ZelTest_take(ZelData_getString(empty.data)), "\"\"");

    // Null, a number and an object all give no data, which writes back as JSON null although
    // getJson returns no object.
    for (const char *json : {"null", "3", "{}"})
    {
        HeldData none(json);
        EXPECT_EQ(none.data.data, nullptr) << json;
        EXPECT_EQ(ZelTest_take(ZelData_getSummary(none.data)), "no data");
        EXPECT_EQ(ZelData_getJson(none.data), nullptr);
        EXPECT_EQ(ZelTest_take(ZelData_getString(none.data)), "null");
    }
    ZelData none = ZelData_makeFromJson(nullptr);
    EXPECT_EQ(none.data, nullptr);

    EXPECT_FALSE(ZelData_areEqual(empty.data, none));
    // The empty buffer sorts before no data, and no data is never below anything, itself included.
    EXPECT_TRUE(ZelData_isLessThan(empty.data, none));
    EXPECT_FALSE(ZelData_isLessThan(none, empty.data));
    EXPECT_FALSE(ZelData_isLessThan(none, none));
    EXPECT_TRUE(ZelData_areEqual(none, none));
}

TEST(Data, TextRoundTripsThroughJson)
{
    HeldData abc(ZelData_makeFromText("abc"));
    EXPECT_EQ(abc.data.size, 3);
    EXPECT_EQ(memcmp(abc.data.data, "abc", 3), 0);
    EXPECT_EQ(ZelTest_take(ZelData_copyToString(abc.data)), "abc");
    // Bytes are written as an encoded JSON string, not as the raw text; reading that string back
    // below gives new storage holding equal bytes.
    EXPECT_EQ(ZelTest_take(ZelData_getString(abc.data)), "\"YWJj\"");
    EXPECT_EQ(ZelTest_take(ZelData_getSummary(abc.data)), "3 bytes of data");

    HeldData back("\"YWJj\"");
    EXPECT_NE(back.data.data, abc.data.data);
    EXPECT_TRUE(ZelData_areEqual(back.data, abc.data));

    HeldData one(ZelData_makeFromText("\xFF"));
    EXPECT_EQ(ZelTest_take(ZelData_getSummary(one.data)), "1 byte of data");
    EXPECT_EQ(ZelTest_take(ZelData_copyToString(ZelData{0, nullptr})), "");
}

TEST(Data, OrdersByUnsignedBytesThenLength)
{
    // "ab" is below "abc" because their shared bytes match and the shorter wins; "abc" is below
    // the lone 0xFF byte because the first differing byte decides before length.
    HeldData ab(ZelData_makeFromText("ab")), abc(ZelData_makeFromText("abc")), high(ZelData_makeFromText("\xFF"));
    EXPECT_TRUE(ZelData_isLessThan(ab.data, abc.data));
    EXPECT_FALSE(ZelData_isLessThan(abc.data, ab.data));
    EXPECT_TRUE(ZelData_isLessThan(abc.data, high.data));  // 0xFF is above 'a'
    EXPECT_FALSE(ZelData_isLessThan(ab.data, ab.data));
    EXPECT_FALSE(ZelData_areEqual(ab.data, abc.data));
}

/*
 * Checks ZelBase64 against fixed encodings and round trips in both directions. It also pins down
 * how decoding treats line feeds, padding and characters outside the standard alphabet.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZelTestSupport.h"
#include "type/ZelBase64.h"

namespace {

std::string encode(const std::string &bytes)
{
    // The byte count goes in as int64_t and the data as unsigned bytes, and ZelTest_take turns the
    // encoded text into the std::string returned.
    return ZelTest_take(ZelBase64_encode(int64_t(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.data())));
}

std::string decode(const char *text)
{
    int64_t length = -1;
    unsigned char *bytes = ZelBase64_decode(text, &length);
    EXPECT_NE(bytes, nullptr);
    // The string is built from the decoded length rather than from a terminator, so zero bytes
    // inside the data are kept; the decoded buffer is then freed with free.
    std::string s(reinterpret_cast<char *>(bytes), size_t(length));
    free(bytes);
    return s;
}

}  // namespace

TEST(Base64, EncodesWithPadding)
{
    struct Case
    {
        const char *bytes, *text;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
    }
    // A negative length is expected to encode to empty text.
    EXPECT_EQ(ZelTest_take(ZelBase64_encode(-1, reinterpret_cast<const unsigned char *>("x"))), "");

    std::string all;
    // All 256 byte values, zero included, must survive encoding and decoding unchanged.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(decode(encode(all).c_str()), all);
}

TEST(Base64, DecodingSkipsLineFeedsAndStopsAtForeignBytes)
{
    struct Case
    {
        const char *text, *bytes;
    } cases[] = {
        {"Zm9v\nYmFy\n", "foobar"},
        {"Zm9v\r\nYmFy", "foo"},        // a carriage return ends the input
        {"Pz\\/\\/", "??\xFF"},      // JSON-style escaped slashes read as "Pz//"
        {"Zg==Zm9v", "f"},             // two blocks: only the first
        {"Zm9v-_8", "foo"},            // the URL-safe alphabet stops at "-"
        {"Zm9vY", "foo"},              // a single leftover character gives nothing
        {"Zm9vYmE", "fooba"},
        {" Zm9v", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

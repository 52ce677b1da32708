#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "platform/status/ZelOsStatus.h"

TEST(OsStatus, KnownCodesGiveTheirTextsOthersTheirCharactersOrNumber)
{
    const struct
    {
        int32_t code;
        const char *text;
    } cases[] = {
        {-67012, ".DS_Store files cannot be a symlink "},  // trailing blank kept
        {1684369017, "The function call failed because because access been suspended by the system."},  // 'deny'
        {2003332927, "The object doesn't know about the property at the given address."},                 // 'who?'
        {-67072, "unimplemented code signing feature"},  // first of the table
        {-10660, "The app cannot be run when inside a Trash folder"},
        {-43, "File not found"},
        {1011, "None available."},
        {2003329396, "The function call failed while doing something that doesn't provide any error messages."},
        {1005, "1005"},  // between known display-services codes
        {-1, "-1"},
        {-67038, "-67038"},  // a gap inside the code-signing range
        {0, "0"},
        {0x61626364, "'abcd'"},
        {int32_t(0x80616263), "-2141101469"},  // first byte not printable
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelTest_take(ZelOsStatus_getText(c.code)), c.text) << c.code;
}

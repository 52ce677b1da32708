#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZelTestSupport.h"
#include "library/ZelPnpId.h"

namespace {

uint16_t idOf(int first, int second, int third)
{
    return uint16_t(first << 10 | second << 5 | third);
}

uint16_t idOf(const char *letters)
{
    return idOf(letters[0] - 0x40, letters[1] - 0x40, letters[2] - 0x40);
}

}  // namespace

TEST(PnpId, VendorNamesAndLettersOfUnregisteredIds)
{
    struct Case
    {
        uint16_t id;
        const char *expected;
    } cases[] = {
        {0, "@@@"},
        {idOf(31, 31, 31), "___"},
        {uint16_t(0x8000 | idOf(31, 31, 31)), "___"},  // bit 15 takes no part
        {idOf(30, 30, 30), "^^^"},
        {idOf(1, 27, 1), "A[A"},
        {0x0421, "Avolites Ltd"},  // AAA, the first row
        {uint16_t(0x8000 | 0x0421), "Avolites Ltd"},
        {idOf("DEL"), "Dell Inc."},
        {idOf("ZZZ"), "Boca Research Inc"},              // the last row
        {idOf(22, 17, 0), "Vision Quest"},               // VQ@: the at sign compares like a letter
        {idOf("EBS"), "EBS Euchner B\u00fcro- und Schulsysteme GmbH"},  // UTF-8, byte for byte
        {idOf("INU"), "Inovatec S.p.A."},                // registered in lower case
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelTest_take(ZelPnpId_getString(c.id)), c.expected) << std::hex << c.id;

    char *first = ZelPnpId_getString(0x0421);
    char *second = ZelPnpId_getString(0x0421);
    EXPECT_NE(first, second);
    free(first);
    free(second);
}

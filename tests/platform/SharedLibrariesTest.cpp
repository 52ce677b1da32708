#include <gtest/gtest.h>

#include <cstring>

#include "platform/files/ZelSharedLibraries.h"

namespace {

#define ZEL_TEST_FUNCTIONS(F) \
    F(strlen)                 \
    F(strcmp)

struct Table
{
    ZEL_TEST_FUNCTIONS(ZEL_SHARED_LIBRARY_POINTER)
};

int reports = 0;

/// The table of the named library, made at the first call of each and kept.
const Table *libc()
{
    return ZelSharedLibraries_table<Table>(
        {"libc.so.6"},
        [](ZelSharedLibraries &libraries, Table &table) { return true ZEL_TEST_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND); },
        [](const char *) { ++reports; });
}

const Table *missingLibrary()
{
    return ZelSharedLibraries_table<Table>(
        {"libc.so.6", "libzel-no-such-library.so.1"},
        [](ZelSharedLibraries &libraries, Table &table) { return true ZEL_TEST_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND); },
        [](const char *why) {
            ++reports;
            EXPECT_NE(strstr(why, "libzel-no-such-library.so.1"), nullptr) << why;
        });
}

}  // namespace

// A missing library is looked for once, and every use that finds it missing says why.
TEST(SharedLibraries, ATableIsFilledOnceAndAMissingLibraryIsReportedAtEveryUse)
{
    reports = 0;
    const Table *table = libc();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(libc(), table);
    EXPECT_EQ(table->strlen("dome"), 4u);
    EXPECT_LT(table->strcmp("a", "b"), 0);
    EXPECT_EQ(reports, 0);

    EXPECT_EQ(missingLibrary(), nullptr);
    EXPECT_EQ(missingLibrary(), nullptr);
    EXPECT_EQ(missingLibrary(), nullptr);
    EXPECT_EQ(reports, 3);
}

TEST(SharedLibraries, AMissingFunctionIsSaidAndNotFound)
{
    ZelSharedLibraries libraries({"libc.so.6"});
    size_t (*missing)(const char *) = nullptr;
    EXPECT_FALSE(libraries.find(missing, "zel_no_such_function"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(libraries.failure(), "no function zel_no_such_function");
    // Once something is missing, nothing more is looked up.
    size_t (*length)(const char *) = nullptr;
    EXPECT_FALSE(libraries.find(length, "strlen"));
}

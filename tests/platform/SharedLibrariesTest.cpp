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

}  // namespace

TEST(SharedLibraries, FindsEveryFunctionOfATableAndSaysWhatIsMissing)
{
    ZelSharedLibraries libraries({"libc.so.6"});
    Table table;
    ASSERT_TRUE(libraries.failure().empty() ZEL_TEST_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND)) << libraries.failure();
    EXPECT_EQ(table.strlen("dome"), 4u);
    EXPECT_LT(table.strcmp("a", "b"), 0);

    size_t (*missing)(const char *) = nullptr;
    EXPECT_FALSE(libraries.find(missing, "zel_no_such_function"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(libraries.failure(), "no function zel_no_such_function");
}

TEST(SharedLibraries, ALibraryThatCannotBeOpenedIsSaidAndNothingIsFound)
{
    ZelSharedLibraries libraries({"libc.so.6", "libzel-no-such-library.so.1"});
    EXPECT_NE(libraries.failure().find("libzel-no-such-library.so.1"), std::string::npos) << libraries.failure();
    size_t (*length)(const char *) = nullptr;
    EXPECT_FALSE(libraries.find(length, "strlen"));
    EXPECT_EQ(length, nullptr);
}

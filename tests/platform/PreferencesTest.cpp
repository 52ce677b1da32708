/*
 * Tests the preferences reader, which maps a domain name to a JSON file of that name in the
 * configuration folder and reads integer values from it. Environment sets XDG_CONFIG_HOME and HOME
 * for a test, then restores their earlier values or unsets them when it goes out of scope. The
 * Preferences fixture makes a fresh temporary folder for each test and removes it in TearDown;
 * write creates any parent folders before writing a file. The tests cover which JSON values count
 * as integers, a missing or truncated file, the fallback to HOME/.config when XDG_CONFIG_HOME
 * holds a relative path, and domain names refused as not plain.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ZelTestSupport.h"
#include "platform/preferences/ZelPreferences.h"

namespace {

/// Points XDG_CONFIG_HOME and HOME at values of the test's own, and back when it ends.
class Environment
{
public:
    // The earlier values are saved in the member initialisers, before the body overwrites them.
    Environment(const char *xdgConfigHome, const char *home) : xdg(get("XDG_CONFIG_HOME")), previousHome(get("HOME"))
    {
        set("XDG_CONFIG_HOME", xdgConfigHome);
        set("HOME", home);
    }
    // Restoring a variable that was absent unsets it again, so the test leaves the environment as
    // it found it.
    ~Environment()
    {
        set("XDG_CONFIG_HOME", xdg ? xdg->c_str() : nullptr);
        set("HOME", previousHome ? previousHome->c_str() : nullptr);
    }

private:
    // The value is copied into a string because the pointer getenv returns may be invalidated by a
    // later setenv.
    static std::optional<std::string> get(const char *name)
    {
        const char *value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void set(const char *name, const char *value)
    {
        // A null value unsets the variable instead of setting it to an empty string.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    std::optional<std::string> xdg, previousHome;
};

class Preferences : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in pattern in place, so folder receives the name of the folder
        // it created.
        char pattern[] = "/tmp/zel-preferences-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void write(const std::string &path, const char *text)
    {
        // Parent folders are created first so nested paths such as .config/org.zel.Editor.json can
        // be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE *file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(text, file);
        fclose(file);
    }
    std::string folder;
};

}  // namespace

TEST_F(Preferences, ReadsIntegersFromTheDomainsFileInTheConfigurationFolder)
{
    // HOME points at a folder that does not exist, so the path must come from XDG_CONFIG_HOME
    // alone.
    Environment environment(folder.c_str(), "/nonexistent");
    EXPECT_EQ(ZelTest_take(ZelPreferences_getPath("org.zel.Editor")), folder + "/org.zel.Editor.json");
    write(folder + "/org.zel.Editor.json",
          R"({"zero": 0, "big": 9000000000, "yes": true, "whole": 3.0, "text": "-12", "fraction": 1.5,
              "word": "12a", "empty": "", "nothing": null, "list": [1]})");
    // The found values are: integers, true as 1, a whole-valued number such as 3.0 as 3, and a
    // string that is fully an integer such as "-12" as -12. Fractions, partly numeric or empty
    // strings, null, arrays and absent keys are not found, and the value keeps its earlier 77.
    struct Case
    {
        const char *key;
        bool found;
        int64_t value;
    } cases[] = {{"zero", true, 0},       {"big", true, 9000000000},  {"yes", true, 1},     {"whole", true, 3},
                 {"text", true, -12},     {"fraction", false, 77},    {"word", false, 77},  {"empty", false, 77},
                 {"nothing", false, 77},  {"list", false, 77},        {"absent", false, 77}};
    for (const Case &c : cases)
    {
        int64_t value = 77;
        EXPECT_EQ(ZelPreferences_getAppIntegerValue(c.key, "org.zel.Editor", &value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    int64_t value = 0;
    EXPECT_FALSE(ZelPreferences_getAppIntegerValue("zero", "org.zel.Other", &value));  // no such file

    // A truncated JSON document makes the lookup fail rather than yield a partial result.
    write(folder + "/org.zel.Broken.json", "{\"zero\": ");
    EXPECT_FALSE(ZelPreferences_getAppIntegerValue("zero", "org.zel.Broken", &value));
}

TEST_F(Preferences, FallsBackToTheHomeFolderAndRefusesNamesThatAreNotPlain)
{
    // The relative XDG_CONFIG_HOME is passed over, so the path is built from HOME plus .config.
    Environment environment("relative/folder", folder.c_str());
    EXPECT_EQ(ZelTest_take(ZelPreferences_getPath("org.zel.Editor")), folder + "/.config/org.zel.Editor.json");
    write(folder + "/.config/org.zel.Editor.json", R"({"force2DDepth": 0})");
    int64_t value = 5;
    EXPECT_TRUE(ZelPreferences_getAppIntegerValue("force2DDepth", "org.zel.Editor", &value));
    EXPECT_EQ(value, 0);
    // The empty name, a name with a slash, and a name starting with a dot are refused, so no path
    // can leave the configuration folder.
    for (const char *domain : {"", "../org.zel.Editor", ".hidden", "a/b"})
        EXPECT_EQ(ZelPreferences_getPath(domain), nullptr) << domain;
    EXPECT_EQ(ZelPreferences_getPath(nullptr), nullptr);

    // With both variables unset there is no folder, so there is no path and no value. Because
    // nowhere is destroyed before environment, the test's values come back first and then the
    // original ones.
    Environment nowhere(nullptr, nullptr);
    EXPECT_EQ(ZelPreferences_getPath("org.zel.Editor"), nullptr);
    EXPECT_FALSE(ZelPreferences_getAppIntegerValue("force2DDepth", "org.zel.Editor", &value));
}

// What keys type and how they are shown, with layouts chosen by name (no X server needed).
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "ZelTestSupport.h"
#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelKeyboardLayout.h"
#include "type/ZelKey.h"

namespace {

class KeyLayout : public testing::Test
{
protected:
    void TearDown() override { ZelKeyboardLayout_choose(true, nullptr, nullptr); }

    static std::string typed(uint16_t code, uint64_t flags, uint32_t *state)
    {
        char *characters = ZelKey_getCharactersForMacVirtualKeyCode(code, flags, state);
        if (!characters)
            return "(none)";
        return ZelTest_take(characters);
    }

    static std::string summary(const char *name)
    {
        json_object *js = json_object_new_string(name);
        ZelKey key = ZelKey_makeFromJson(js);
        json_object_put(js);
        return ZelTest_take(ZelKey_getSummary(key));
    }
};

}  // namespace

TEST_F(KeyLayout, CharactersWithModifiersAndDeadKeys)
{
    ZelKeyboardLayout_choose(false, "us", nullptr);
    struct Case
    {
        uint16_t code;
        uint64_t flags;
        const char *characters;
    } cases[] = {
        {0x00, 0, "a"},
        {0x00, ZelEventModifier_shift, "A"},
        {0x00, ZelEventModifier_capsLock, "A"},
        {0x00, ZelEventModifier_control, "\x01"},
        {0x00, ZelEventModifier_command, "a"},
        {0x12, ZelEventModifier_shift, "!"},
        {0x24, 0, "\r"},      // Return
        {0x33, 0, "\b"},      // Delete, the backspace key
        {0x31, 0, " "},       // Space
        {0x43, 0, "*"},       // the keypad types digits and operators
        {0x52, 0, "0"},
        {0x7B, 0, ""},        // LeftArrow types nothing
        {0x34, 0, ""},        // a code without a key
    };
    for (const Case &c : cases)
    {
        uint32_t state = 0;
        EXPECT_EQ(typed(c.code, c.flags, &state), c.characters) << std::hex << c.code << " " << c.flags;
        EXPECT_EQ(state, 0u);
    }

    // Option types the third level, as AltGr does: @ on a German keyboard's Q.
    ZelKeyboardLayout_choose(false, "de", nullptr);
    uint32_t state = 0;
    EXPECT_EQ(typed(0x0C, ZelEventModifier_option, &state), "@");
    EXPECT_EQ(typed(0x06, 0, &state), "y");  // the key at Z's place types y there

    // A dead key types nothing and waits in the state for the next key.
    ZelKeyboardLayout_choose(false, "us", "intl");
    state = 0;
    EXPECT_EQ(typed(0x27, 0, &state), "");  // the apostrophe key: dead acute
    EXPECT_NE(state, 0u);
    EXPECT_EQ(typed(0x38, ZelEventModifier_shift, &state), "");  // shift going down keeps it waiting
    EXPECT_EQ(typed(0x0E, 0, &state), "\u00e9");
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(typed(0x27, 0, &state), "");
    std::string accent = typed(0x31, 0, &state);  // with space: the accent itself (its form follows the locale)
    EXPECT_TRUE(accent == "'" || accent == "\u00b4") << accent;
    EXPECT_EQ(state, 0u);

    ZelKeyboardLayout_choose(false, nullptr, nullptr);
    EXPECT_EQ(typed(0x00, 0, &state), "(none)");
}

TEST_F(KeyLayout, SummariesShowWhatTheLayoutTypes)
{
    struct Case
    {
        const char *key;
        const char *onUs;
        const char *withoutLayout;
    } cases[] = {
        {"A", "a", "A"},
        {"Grave", "`", "Grave"},
        {"KeypadMultiply", "Keypad *", "KeypadMultiply"},
        {"Keypad5", "Keypad 5", "Keypad5"},
        {"KeypadEnter", "Keypad Enter", "Keypad Enter"},  // types a control character
        {"KeypadClear", "Keypad Clear", "Keypad Clear"},
        {"Return", "Return", "Return"},  // never asks the layout
        {"Space", "Space", "Space"},
        {"Tab", "Tab", "Tab"},
        {"LeftArrow", "LeftArrow", "LeftArrow"},
        {"Yen", "Yen", "Yen"},  // types nothing on a US layout
        {"any", "any", "any"},
    };
    ZelKeyboardLayout_choose(false, "us", nullptr);
    for (const Case &c : cases)
        EXPECT_EQ(summary(c.key), c.onUs) << c.key;
    ZelKeyboardLayout_choose(false, nullptr, nullptr);
    for (const Case &c : cases)
        EXPECT_EQ(summary(c.key), c.withoutLayout) << c.key;
}

TEST_F(KeyLayout, TheXServersLayoutByDefault)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    // The test server runs the default US layout.
    uint32_t state = 0;
    EXPECT_EQ(typed(0x00, ZelEventModifier_shift, &state), "A");
    EXPECT_EQ(summary("Slash"), "/");
}

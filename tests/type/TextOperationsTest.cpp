/*
 * Tests the ZelText operations with tables of cases: substrings, joining, splitting, replacing,
 * inserting, removing, searching, numeric order, comparing by rule, changing case, trimming and
 * UTF-32 values. A Held wrapper retains each text under test for the length of a test. Every text,
 * array or list that an operation returns goes through take, takeArray or takeList, which copy the
 * result into standard containers and then give it up. Positions start at 1 and count UTF-16 code
 * units. NULL and unreadable input each have an expected result in every test.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelText.h"

namespace {

/// Holds a text for the length of a test.
struct Held
{
    ZelText text;
    // Retaining here makes the wrapper share ownership, so a freshly made text passed straight in
    // stays alive until the destructor releases it.
    explicit Held(ZelText t) : text(t) { ZelRetain(text); }
    ~Held() { ZelRelease(text); }
    // Copying is deleted because a copy would release the text again in its destructor without
    // ever having retained it.
    Held(const Held &) = delete;
    // The implicit conversion lets a Held be passed wherever an operation takes a ZelText.
    operator ZelText() const { return text; }
};

/// A made text as a std::string (NULL as nullopt), released.
std::optional<std::string> take(ZelText text)
{
    // NULL stays apart from the empty text, so a test can tell an operation that gave nothing from
    // one that gave an empty text.
    if (!text)
        return std::nullopt;
    // The retain and release pair takes over the returned text: the copy into s is made while it
    // is held, and the release gives it up afterwards.
    ZelRetain(text);
    std::string s = text;
    ZelRelease(text);
    return s;
}

// Copies each text of an array returned by ZelText_split, giving each element up through take, and
// then frees the array itself with free.
std::vector<std::optional<std::string>> takeArray(ZelText *texts, uint64_t count)
{
    std::vector<std::optional<std::string>> parts;
    for (uint64_t i = 0; i < count; ++i)
        parts.push_back(take(texts[i]));
    free(texts);
    return parts;
}

// Reads the integers of a returned list into a vector. ZelTestHeld holds the list for the call and
// gives it up when the call returns.
std::vector<int64_t> takeList(ZelList_ZelInteger list)
{
    std::vector<int64_t> values;
    ZelTestHeld<ZelList_ZelInteger> held(list);
    // List positions run from 1 up to and including the count.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelInteger(list); ++i)
        values.push_back(ZelListGetValue_ZelInteger(list, i));
    return values;
}

const char *emoji = "\xF0\x9F\x98\x80";  // U+1F600, two code units
const char *precomposedE = "\xC3\xA9";   // é
// A byte sequence that the text operations cannot read. As the tests show, operations on it give
// empty texts, NULL or their other argument.
const char *invalid = "\xC0\xAF";

}  // namespace

TEST(TextOperations, Substring)
{
    struct Case
    {
        const char *text;
        int32_t start, length;
        const char *expected;
    } cases[] = {
        {"hello", 2, 3, "ell"},
        {"hello", 0, 3, "he"},
        {"hello", -1, 3, "h"},
        {"hello", 4, 10, "lo"},
        {"hello", 6, 1, ""},
        {"hello", 2, -1, ""},
        {"hello", 2, INT32_MAX, "ello"},
        {"hello", INT32_MIN, INT32_MAX, ""},
        {"a\xC3\xA9" "b", 2, 1, "\xC3\xA9"},
        {invalid, 1, 1, ""},
    };
    // Start and length are UTF-16 units, with 1 as the first position, and the window is clipped
    // to the text. Start 0 with length 3 covers positions 0 to 2, of which only 1 and 2 exist,
    // giving "he". Start -1 keeps only "h". A negative length or a start past the end gives an
    // empty text. INT32_MIN with INT32_MAX ends at position -2, so it is empty too. The temporary
    // Held lives to the end of the full expression, so the made text outlives the call.
    for (const auto &c : cases)
        EXPECT_EQ(take(ZelText_substring(Held(ZelText_make(c.text)), c.start, c.length)), c.expected)
            << c.text << " " << c.start << " " << c.length;
    // A NULL text gives an empty text, not NULL.
    EXPECT_EQ(take(ZelText_substring(nullptr, 1, 3)), "");
}

TEST(TextOperations, AppendAndJoin)
{
    // Joining no texts gives NULL rather than an empty text.
    EXPECT_EQ(ZelText_append(nullptr, 0), nullptr);
    Held a(ZelText_make("a")), bad(ZelText_make(invalid));
    // The NULL and unreadable parts are skipped, so only the two copies of a are joined.
    ZelText parts[] = {nullptr, a, bad, a};
    EXPECT_EQ(take(ZelText_append(parts, 4)), "aa");

    ZelTestHeld<ZelList_ZelText> list(ZelListCreate_ZelText());
    Held separator(ZelText_make(", ")), empty(ZelText_make("")), b(ZelText_make("b"));
    // An empty list gives NULL even when empty parts are to be kept.
    EXPECT_EQ(ZelText_appendWithSeparator(list, separator, true), nullptr);
    ZelListAppendValue_ZelText(list, empty);
    ZelListAppendValue_ZelText(list, nullptr);
    // With empty parts dropped, a list holding one empty text and one NULL has nothing left to
    // join, so the result is NULL. With empty parts kept, both count as empty parts, and only the
    // separator between them remains.
    EXPECT_EQ(ZelText_appendWithSeparator(list, separator, false), nullptr);
    EXPECT_EQ(take(ZelText_appendWithSeparator(list, separator, true)), ", ");
    // The list is emptied and refilled with a, an empty text and b for the separator cases.
    ZelListRemoveAll_ZelText(list);
    for (ZelText t : {a.text, empty.text, b.text})
        ZelListAppendValue_ZelText(list, t);
    // Keeping the empty part puts a separator on each side of it. Dropping it joins a and b with a
    // single separator.
    EXPECT_EQ(take(ZelText_appendWithSeparator(list, separator, true)), "a, , b");
    EXPECT_EQ(take(ZelText_appendWithSeparator(list, separator, false)), "a, b");
    // A NULL separator joins the parts directly.
    EXPECT_EQ(take(ZelText_appendWithSeparator(list, nullptr, false)), "ab");
    EXPECT_EQ(ZelText_appendWithSeparator(nullptr, separator, true), nullptr);
}

TEST(TextOperations, Split)
{
    using Parts = std::vector<std::optional<std::string>>;
    // Each case lists the parts expected with empty parts kept and with them dropped.
    struct Case
    {
        const char *text, *separator;
        Parts withEmpty, withoutEmpty;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
        {"a,b,", ",", {"a", "b", ""}, {"a", "b"}},
        {",,", ",", {"", "", ""}, {}},
        {",a", ",", {"", "a"}, {"a"}},
        {"", ",", {}, {}},
        {"abc", ",", {"abc"}, {"abc"}},
        {"ab", "ab", {"", ""}, {}},
        {"1.5  2", " ", {"1.5", "", "2"}, {"1.5", "2"}},
        {"Ab", "a", {"Ab"}, {"Ab"}},  // literal: letter case counts
        {"a\xC3\xA9", "", {"a", "\xC3\xA9"}, {"a", "\xC3\xA9"}},
    };
    // An empty text yields no parts at all, not one empty part. A separator at either end, or two
    // in a row, yields empty parts. An empty separator splits between characters, so the two-byte
    // letter stays whole. Matching is literal, so letter case counts, and splitting "ab" by "ab"
    // yields two empty parts.
    for (const auto &c : cases)
    {
        Held text(ZelText_make(c.text)), separator(ZelText_make(c.separator));
        for (bool includeEmpty : {true, false})
        {
            // The count starts at a value no case expects, so every check also shows that split
            // wrote it.
            uint64_t count = 99;
            ZelText *parts = ZelText_split(text, separator, includeEmpty, &count);
            // Split returns an array even when there are no parts.
            ASSERT_NE(parts, nullptr);
            EXPECT_EQ(takeArray(parts, count), includeEmpty ? c.withEmpty : c.withoutEmpty)
                << "'" << c.text << "' by '" << c.separator << "' " << includeEmpty;
        }
    }
    Held text(ZelText_make("a,b")), comma(ZelText_make(",")), bad(ZelText_make(invalid));
    // A NULL or unreadable text or separator makes split return NULL and set the count to 0.
    for (auto [t, s] : {std::pair<ZelText, ZelText>{nullptr, comma}, {text, nullptr}, {bad, comma}, {text, bad}})
    {
        uint64_t count = 99;
        EXPECT_EQ(ZelText_split(t, s, true, &count), nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST(TextOperations, ReplaceKeepsUnmatchedTextAsWritten)
{
    Held subject(ZelText_make("e\xCC\x81-x")), x(ZelText_make("x")), y(ZelText_make("y"));
    // The decomposed letter that does not match stays decomposed.
    EXPECT_EQ(take(ZelText_replace(subject, x, y)), "e\xCC\x81-y");
    // A canonically equivalent form matches; a letter inside a composed sequence does not.
    Held e(ZelText_make("e")), acute(ZelText_make(precomposedE)), upper(ZelText_make("E"));
    // Finding treats canonically equivalent forms as equal, so the precomposed letter finds the
    // decomposed sequence and the whole sequence is replaced.
    EXPECT_EQ(take(ZelText_replace(subject, acute, upper)), "E-x");
    // The plain letter is not found, because here it is only part of a combined sequence.
    EXPECT_EQ(take(ZelText_replace(subject, e, upper)), "e\xCC\x81-x");
    // Nothing to find still gives a new text; an unreadable text to find gives the subject.
    Held empty(ZelText_make(""));
    // An empty text to find replaces nothing, yet a new text is returned, and take later gives it
    // up.
    ZelText copy = ZelText_replace(subject, empty, y);
    EXPECT_NE(copy, subject.text);
    EXPECT_EQ(take(copy), "e\xCC\x81-x");
    Held bad(ZelText_make(invalid));
    // An unreadable text to find or replace with returns the subject itself. That result is not
    // released, since subject still holds it.
    EXPECT_EQ(ZelText_replace(subject, bad, y), subject.text);
    EXPECT_EQ(ZelText_replace(subject, x, bad), subject.text);
    // A NULL subject gives NULL.
    EXPECT_EQ(ZelText_replace(nullptr, x, y), nullptr);
}

TEST(TextOperations, InsertAndRemove)
{
    Held abc(ZelText_make("abc")), X(ZelText_make("X"));
    struct InsertCase
    {
        int32_t position;
        const char *expected;
    } inserts[] = {{2, "aXbc"}, {3, "abXc"}, {4, "abcX"}, {99, "abcX"}, {1, "Xabc"}, {0, "Xabc"}, {INT32_MIN, "Xabc"}};
    // Position p inserts before the p-th UTF-16 unit, so 2 gives "aXbc". One past the length
    // appends, and larger positions clamp to the end. Positions 1, 0 and INT32_MIN all insert at
    // the front.
    for (const auto &c : inserts)
        EXPECT_EQ(take(ZelText_insert(abc, c.position, X)), c.expected) << c.position;
    // Inserting NULL returns the base text itself, and inserting into NULL returns the inserted
    // text itself. Neither result is a new text, so neither goes through take.
    EXPECT_EQ(ZelText_insert(abc, 2, nullptr), abc.text);
    EXPECT_EQ(ZelText_insert(nullptr, 2, X), X.text);

    Held abcdef(ZelText_make("abcdef"));
    struct RemoveCase
    {
        int32_t start, length;
        const char *expected;
    } removals[] = {{2, 3, "aef"}, {0, 2, "bcdef"}, {2, 0, "abcdef"}, {5, 10, "abcd"}, {7, 1, "abcdef"},
                    {-1, 3, "bcdef"}, {1, INT32_MAX, ""}, {INT32_MIN, 2, "abcdef"}};
    // Removal clips its window the way substring does. Start 2 with length 3 removes "bcd",
    // leaving "aef". Start 0 with length 2 covers positions 0 and 1 and removes only "a"; start -1
    // with length 3 does the same. A start past the end removes nothing.
    for (const auto &c : removals)
        EXPECT_EQ(take(ZelText_removeAt(abcdef, c.start, c.length)), c.expected) << c.start << " " << c.length;
    Held withEmoji(ZelText_make((std::string("a") + emoji + "b").c_str()));
    // The emoji fills units 2 and 3, so removing two units from position 2 removes exactly the
    // emoji.
    EXPECT_EQ(take(ZelText_removeAt(withEmoji, 2, 2)), "ab");
    // Removing from NULL gives an empty text.
    EXPECT_EQ(take(ZelText_removeAt(nullptr, 1, 1)), "");
}

TEST(TextOperations, Find)
{
    Held abcabc(ZelText_make("abcabc")), bc(ZelText_make("bc")), empty(ZelText_make("")), abc(ZelText_make("abc"));
    Held aaa(ZelText_make("aaa")), aa(ZelText_make("aa")), x(ZelText_make("x"));
    // Results are 1-based UTF-16 positions, with 0 for no match. The first "bc" is at 2, and a
    // start of 0 acts like 1. A start of 3 finds the second "bc" at 5, and a start of 6 leaves too
    // little text to match.
    EXPECT_EQ(ZelText_findFirstOccurrence(abcabc, bc, 1), 2u);
    EXPECT_EQ(ZelText_findFirstOccurrence(abcabc, bc, 0), 2u);
    EXPECT_EQ(ZelText_findFirstOccurrence(abcabc, bc, 3), 5u);
    EXPECT_EQ(ZelText_findFirstOccurrence(abcabc, bc, 6), 0u);
    // A text to find that is longer than the subject is not found.
    EXPECT_EQ(ZelText_findFirstOccurrence(bc, abcabc, 1), 0u);
    EXPECT_EQ(ZelText_findLastOccurrence(abcabc, bc), 5u);
    EXPECT_EQ(ZelText_findLastOccurrence(abcabc, x), 0u);
    // Occurrences may overlap: "aa" occurs in "aaa" at 1 and at 2.
    EXPECT_EQ(takeList(ZelText_findOccurrences(aaa, aa)), (std::vector<int64_t>{1, 2}));
    // No match gives an empty list. The NULL results below come from an empty text to find, a NULL
    // subject, or a text to find longer than the subject.
    EXPECT_EQ(takeList(ZelText_findOccurrences(aaa, x)), std::vector<int64_t>{});

    // Empty texts to find, and NULL texts.
    EXPECT_EQ(ZelText_findFirstOccurrence(abc, empty, 7), 1u);
    // An empty or NULL text to find matches at position 1 whatever start is given, even in a NULL
    // subject. A NULL subject finds no text that has characters.
    EXPECT_EQ(ZelText_findFirstOccurrence(nullptr, nullptr, 1), 1u);
    EXPECT_EQ(ZelText_findFirstOccurrence(nullptr, bc, 1), 0u);
    // Searching backwards for an empty or NULL text gives one past the end: 4 for "abc", and 1 for
    // a NULL subject.
    EXPECT_EQ(ZelText_findLastOccurrence(abc, empty), 4u);
    EXPECT_EQ(ZelText_findLastOccurrence(abc, nullptr), 4u);
    EXPECT_EQ(ZelText_findLastOccurrence(nullptr, empty), 1u);
    EXPECT_EQ(ZelText_findLastOccurrence(nullptr, bc), 0u);
    EXPECT_EQ(ZelText_findOccurrences(abc, empty), nullptr);
    EXPECT_EQ(ZelText_findOccurrences(nullptr, bc), nullptr);
    EXPECT_EQ(ZelText_findOccurrences(bc, abc), nullptr);

    // Windows compare as texts do: a full-width letter finds its ordinary form, and
    // positions count UTF-16 code units.
    Held fullWidthA(ZelText_make("\xEF\xBC\xA1"));
    Held mixed(ZelText_make((std::string(emoji) + "xA").c_str()));
    // The emoji takes units 1 and 2 and x sits at 3, so the full-width letter matches the ordinary
    // A at 4.
    EXPECT_EQ(ZelText_findFirstOccurrence(mixed, fullWidthA, 1), 4u);
    EXPECT_EQ(ZelText_findLastOccurrence(mixed, x), 3u);
}

TEST(TextOperations, NumericOrder)
{
    Held nine(ZelText_make("9")), ten(ZelText_make("10")), word(ZelText_make("abc")), one(ZelText_make("1"));
    Held quoted(ZelText_make("\"20\""));
    // Digits compare by their number value, so 9 sorts before 10. A word sorts before a number,
    // and NULL sorts before 1.
    EXPECT_TRUE(ZelText_isLessThanNumeric(nine, ten));
    EXPECT_FALSE(ZelText_isLessThanNumeric(ten, nine));
    EXPECT_TRUE(ZelText_isLessThanNumeric(word, one));
    EXPECT_TRUE(ZelText_isLessThanNumeric(nullptr, one));
    // The quoted 20 still sorts after 10.
    EXPECT_TRUE(ZelText_isLessThanNumeric(ten, quoted));
}

TEST(TextOperations, CompareByRule)
{
    // Each case gives a rule kind, case sensitivity, a pattern and the expected answer. Kinds 6
    // and -1 lie outside the rules and give false.
    struct Case
    {
        const char *text;
        int32_t kind;
        bool caseSensitive;
        const char *pattern;
        bool expected;
    } cases[] = {
        {"Hello", ZelTextMatchRule_Equals, false, "hELLO", true},
        {"Hello", ZelTextMatchRule_Equals, true, "hello", false},
        {"Hello", ZelTextMatchRule_Contains, false, "ELL", true},
        {"Hello", ZelTextMatchRule_Contains, true, "ELL", false},
        {nullptr, ZelTextMatchRule_Contains, true, "", true},
        {"Hello", ZelTextMatchRule_BeginsWith, true, "He", true},
        {"Hello", ZelTextMatchRule_BeginsWith, true, "Hello!", false},
        {"Hello", ZelTextMatchRule_EndsWith, true, "", true},
        {"Hello", ZelTextMatchRule_EndsWith, false, "LO", true},
        {"lo", ZelTextMatchRule_EndsWith, true, "Hello", false},
        {"a.png", ZelTextMatchRule_MatchesWildcard, true, "*.png", true},
        {"a.pngx", ZelTextMatchRule_MatchesWildcard, true, "*.png", false},
        {"A.PNG", ZelTextMatchRule_MatchesWildcard, false, "*.png", true},
        {"a\xC3\xA9", ZelTextMatchRule_MatchesWildcard, true, "a?", true},  // one letter, two bytes
        {"d/.x", ZelTextMatchRule_MatchesWildcard, true, "d?*", true},
        {"a*", ZelTextMatchRule_MatchesWildcard, true, "a\\*", true},
        {"ab", ZelTextMatchRule_MatchesWildcard, true, "a\\*", false},
        {"", ZelTextMatchRule_MatchesWildcard, true, "", true},
        {nullptr, ZelTextMatchRule_MatchesWildcard, true, "", true},
        {"a", ZelTextMatchRule_MatchesWildcard, true, "", false},
        {"say hello", ZelTextMatchRule_MatchesRegEx, true, "hel+o", true},
        {"say hello", ZelTextMatchRule_MatchesRegEx, true, "^hello$", false},
        {"", ZelTextMatchRule_MatchesRegEx, true, "", true},
        {"a", ZelTextMatchRule_MatchesRegEx, true, "", false},
        // Case-insensitive regular expressions keep their meaning.
        {"Hello", ZelTextMatchRule_MatchesRegEx, false, "^\\S+$", true},
        {"Hello there", ZelTextMatchRule_MatchesRegEx, false, "^\\S+$", false},
        {"hello", ZelTextMatchRule_MatchesRegEx, false, "^[A-Z]+$", true},
        {"hello", ZelTextMatchRule_MatchesRegEx, true, "^[A-Z]+$", false},
        {"Hello", 6, true, "Hello", false},
        {"Hello", -1, true, "Hello", false},
    };
    // Contains, BeginsWith and EndsWith take the pattern as fixed text; an empty pattern is
    // contained in NULL and ends any text. A wildcard must cover the whole text. There ? takes one
    // letter even when it is two bytes, ? and * also match a slash and a leading dot, and a
    // backslash makes * literal. An empty wildcard pattern matches only an empty or NULL text.
    // Regular expressions search anywhere unless anchored, and under case-insensitive matching
    // [A-Z] also matches lower case.
    for (const auto &c : cases)
    {
        // A NULL case text is held as NULL, so Held retains and releases NULL.
        Held text(c.text ? ZelText_make(c.text) : nullptr), pattern(ZelText_make(c.pattern));
        EXPECT_EQ(ZelText_compare(text, ZelTextMatchRule{c.kind, c.caseSensitive}, pattern), c.expected)
            << (c.text ? c.text : "NULL") << " kind " << c.kind << " '" << c.pattern << "'";
    }
    // Wildcard matching leaves this thread in the module's character locale.
    uselocale(LC_GLOBAL_LOCALE);
}

TEST(TextOperations, InvalidRegularExpressionIsLoggedAndFalse)
{
    // Captures what the module logs while it is in scope.
    ZelLogCapture log;
    Held text(ZelText_make("(a")), pattern(ZelText_make("("));
    EXPECT_FALSE(ZelText_compare(text, ZelTextMatchRule{ZelTextMatchRule_MatchesRegEx, true}, pattern));
    auto messages = log.messages();
    // Exactly one message is logged: the fixed prefix followed by some detail from the failed
    // compile.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error compiling regular expression: ", 0), 0u) << messages[0];
    EXPECT_GT(messages[0].size(), strlen("Error compiling regular expression: "));
}

TEST(TextOperations, WildcardLocaleLeavesOtherLocalesAlone)
{
    // A thread that installed a locale of its own: matching switches the thread to the
    // module's locale, but must not free the thread's locale (the thread still owns it and
    // frees it below; a double free shows under the address sanitizer), and numbers stay in
    // the "C" form.
    if (locale_t probe = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0)))
        freelocale(probe);
    else
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    std::string decimalPoint;
    bool matched = false;
    // The worker thread installs its own locale before matching and frees it only after switching
    // back to the global locale.
    std::thread worker([&] {
        locale_t own = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
        uselocale(own);
        Held text(ZelText_make("a\xC3\xA9")), pattern(ZelText_make("a?"));
        matched = ZelText_compare(text, ZelTextMatchRule{ZelTextMatchRule_MatchesWildcard, true}, pattern);
        // Read after matching, while the thread is still in the module's locale, so it shows that
        // locale's decimal point rather than the one of the thread's own locale.
        decimalPoint = localeconv()->decimal_point;
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(own);
    });
    // Joining makes the worker's writes to matched and decimalPoint visible before they are
    // checked.
    worker.join();
    EXPECT_TRUE(matched);
    EXPECT_EQ(decimalPoint, ".");
}

TEST(TextOperations, ChangeCase)
{
    struct Case
    {
        const char *text;
        uint32_t textCase;
        const char *expected;
    } cases[] = {
        {"hello. WORLD", ZelTextCase_Sentence, "Hello. World"},
        {"hello world! how ARE you? fine", ZelTextCase_Sentence, "Hello world! How are you? Fine"},
        {"hello. WORLD", ZelTextCase_Word, "Hello. World"},
        {"MiXeD 1", ZelTextCase_Lower, "mixed 1"},
        {"stra\xC3\x9F" "e", ZelTextCase_Upper, "STRASSE"},
        {"\xC3\x89T\xC3\x89", ZelTextCase_Lower, "\xC3\xA9t\xC3\xA9"},
        {"MiXeD", 4, "MiXeD"},
        // Upper-casing lengthens "ß", so the second sentence's start lies past the end of the
        // lower-cased text: it is left alone.
        {"\xC3\x9F\xC3\x9F\xC3\x9F\xC3\x9F. A", ZelTextCase_Sentence, "Ss\xC3\x9F\xC3\x9F\xC3\x9F. a"},
        {invalid, ZelTextCase_Upper, ""},
    };
    // Sentence case capitalises the first letter after each ".", "!" or "?" and lowers the rest,
    // so "WORLD" becomes "World"; word case gives the same result here. Upper case can lengthen a
    // text, as "ß" becomes "SS". Case 4 lies outside the cases and returns the text unchanged. The
    // unreadable text gives an empty text.
    for (const auto &c : cases)
        EXPECT_EQ(take(ZelText_changeCase(Held(ZelText_make(c.text)), ZelTextCase(c.textCase))), c.expected)
            << c.text << " " << c.textCase;
    // A NULL text gives NULL, not an empty text.
    EXPECT_EQ(ZelText_changeCase(nullptr, ZelTextCase_Upper), nullptr);
}

TEST(TextOperations, Trim)
{
    struct Case
    {
        const char *text, *expected;
    } cases[] = {
        {"\ta b\n", "a b"}, {"   ", ""}, {"", ""}, {"\r\v\fx\f", "x"}, {"\xC2\xA0" "a\xC2\xA0", "\xC2\xA0" "a\xC2\xA0"}};
    // Tab, newline, carriage return, vertical tab, form feed and space are trimmed from both ends,
    // and an all-blank text trims to empty. The two-byte character at each end of the last case is
    // kept.
    for (const auto &c : cases)
        EXPECT_EQ(take(ZelText_trim(Held(ZelText_make(c.text)))), c.expected) << c.text;
    // Trimming NULL gives NULL.
    EXPECT_EQ(ZelText_trim(nullptr), nullptr);
}

TEST(TextOperations, Utf32Values)
{
    uint64_t count = 99;
    // One value per code point: the emoji takes two UTF-16 units but is one value, so three
    // characters give a count of 3.
    uint32_t *values = ZelText_getUtf32Values(Held(ZelText_make((std::string("a") + precomposedE + emoji).c_str())), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0], uint32_t('a'));
    EXPECT_EQ(values[1], 0xE9u);
    EXPECT_EQ(values[2], 0x1F600u);
    // The returned array belongs to the caller, who frees it.
    free(values);
    count = 99;
    // An empty text gives NULL with a count of 0, and so does a NULL text.
    EXPECT_EQ(ZelText_getUtf32Values(Held(ZelText_make("")), &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(ZelText_getUtf32Values(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

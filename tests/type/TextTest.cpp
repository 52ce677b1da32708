/*
 * Tests the basic ZelText functions. It covers makers from C strings, JSON, raw bytes, UTF-32, Mac
 * OS Roman and ICU strings, JSON strings and HTML summaries, length, emptiness, equality, order,
 * list sorting, formatting, replacing and truncating. Texts are held for a test by a Held wrapper,
 * and made strings are read through ZelTest_take. Equality is also run against memory protected
 * with mmap, to check that no byte past a text's terminator is read. Sorting is compared with a
 * pairwise merge sort and with a stable strcmp sort.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <sys/mman.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelText.h"
#include "type/ZelTextUnicode.h"
#include "type/list/ZelListSort.h"
#include "type/list/ZelList_ZelText.h"

namespace {

/// Holds a text for the length of a test.
struct Held
{
    ZelText text;
    explicit Held(ZelText t) : text(t) { ZelRetain(text); }
    ~Held() { ZelRelease(text); }
    operator ZelText() const { return text; }
};

const char *emoji = "\xF0\x9F\x98\x80";          // U+1F600
const char *precomposed = "\xC3\xA9";            // é
const char *decomposed = "e\xCC\x81";            // e + combining acute
const char *fullWidthA = "\xEF\xBC\xA1";         // U+FF21
const char *invalid = "\xC0\xAF";                // overlong

}  // namespace

TEST(Text, MakersAndNull)
{
    // Making from NULL gives an empty text, whereas makeWithoutCopying and makeFromJson give NULL.
    Held empty(ZelText_make(nullptr));
    ASSERT_NE(empty.text, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(ZelText_makeWithoutCopying(nullptr), nullptr);
    EXPECT_EQ(ZelText_makeFromJson(nullptr), nullptr);
    json_object *number = json_object_new_int(3);
    // Only a JSON string makes a text; a number or an object gives NULL.
    EXPECT_EQ(ZelText_makeFromJson(number), nullptr);
    json_object_put(number);
    json_object *object = json_object_new_object();
    EXPECT_EQ(ZelText_makeFromJson(object), nullptr);
    json_object_put(object);
    json_object *string = json_object_new_string("hi");
    Held fromJson(ZelText_makeFromJson(string));
    // The JSON object is freed before the text is read, and the text still reads "hi".
    json_object_put(string);
    EXPECT_STREQ(fromJson, "hi");
}

TEST(Text, GetString)
{
    // getString writes JSON: NULL becomes null, and a text is quoted with its inner quote escaped.
    EXPECT_EQ(ZelTest_take(ZelText_getString(nullptr)), "null");
    Held t(ZelText_make("a\"b"));
    EXPECT_EQ(ZelTest_take(ZelText_getString(t)), "\"a\\\"b\"");
}

TEST(Text, LengthCountsUtf16Units)
{
    struct Case
    {
        const char *text;
        uint64_t length;
    } cases[] = {{emoji, 2}, {precomposed, 1}, {decomposed, 2}, {invalid, 0}, {"abc", 3}, {"", 0}};
    for (const auto &c : cases)
    {
        Held t(ZelText_make(c.text));
        EXPECT_EQ(ZelText_length(t), c.length) << c.text;
    }
    EXPECT_EQ(ZelText_length(nullptr), 0u);
    EXPECT_EQ(ZelText_byteCount(nullptr), 0u);
}

TEST(Text, EmptyAndPopulated)
{
    Held empty(ZelText_make(""));
    Held blank(ZelText_make(" "));
    EXPECT_TRUE(ZelText_isEmpty(nullptr));
    EXPECT_TRUE(ZelText_isEmpty(empty));
    EXPECT_TRUE(ZelText_isPopulated(blank));
}

TEST(Text, EqualityAndOrder)
{
    Held empty(ZelText_make("")), a(ZelText_make("a")), upperA(ZelText_make("A")), upperB(ZelText_make("B"));
    Held pre(ZelText_make(precomposed)), de(ZelText_make(decomposed)), wide(ZelText_make(fullWidthA));
    Held bad1(ZelText_make(invalid)), bad2(ZelText_make(invalid));

    // NULL equals only NULL, not the empty text. Equality sets aside canonical and width
    // differences but not letter case, so the two accent forms match and the full-width A equals
    // A. Two unreadable texts with the same bytes are unequal, yet each equals itself.
    EXPECT_TRUE(ZelText_areEqual(nullptr, nullptr));
    EXPECT_FALSE(ZelText_areEqual(nullptr, empty));
    EXPECT_FALSE(ZelText_areEqual(a, upperA));
    EXPECT_TRUE(ZelText_areEqual(pre, de));
    EXPECT_TRUE(ZelText_areEqual(wide, upperA));
    EXPECT_FALSE(ZelText_areEqual(bad1, bad2));
    EXPECT_TRUE(ZelText_areEqual(bad1, bad1));

    // NULL sorts after every text. The case-sensitive order puts B before a, and the
    // case-insensitive order puts a before B. Equivalent forms are neither less than the other,
    // and an unreadable text is not less than a.
    EXPECT_TRUE(ZelText_isLessThan(a, nullptr));
    EXPECT_FALSE(ZelText_isLessThan(nullptr, a));
    EXPECT_FALSE(ZelText_isLessThan(nullptr, nullptr));
    EXPECT_TRUE(ZelText_isLessThan(upperB, a));
    EXPECT_FALSE(ZelText_isLessThanCaseInsensitive(upperB, a));
    EXPECT_TRUE(ZelText_isLessThanCaseInsensitive(a, upperB));
    EXPECT_FALSE(ZelText_isLessThan(pre, de));
    EXPECT_FALSE(ZelText_isLessThan(de, pre));
    EXPECT_FALSE(ZelText_isLessThan(bad1, a));
}

// Equality reads texts a block of bytes at a time: at every length, and with a text that ends
// just before memory that cannot be read, it answers as the characters say.
TEST(Text, EqualityAtEveryLengthAndAtTheEndOfReadableMemory)
{
    // Maps two pages and makes the second one unreadable, so any read past the first page faults.
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    char *region = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_EQ(mprotect(region + page, page, PROT_NONE), 0);
    auto atEnd = [&](const std::string &s) {
        // Places the string so that its terminator is the last readable byte. Every string here is
        // far shorter than a page.
        char *p = region + page - s.size() - 1;
        memcpy(p, s.c_str(), s.size() + 1);
        return p;
    };
    // Prefixes of 0 to 40 letters move the bytes that differ across many offsets within the blocks
    // that comparison reads.
    for (size_t n = 0; n <= 40; ++n)
    {
        std::string p;
        for (size_t i = 0; i < n; ++i)
            p += char('a' + i % 26);
        struct Case
        {
            std::string a, b;
            bool equal;
        } cases[] = {
            {p, p, true},
            {p + "a", p + "b", false},
            {p, p + "a", false},
            {p + precomposed, p + decomposed, true},
            {p + "e", p + decomposed, false},
            {p + fullWidthA + "b", p + "Ab", true},
            {p + invalid, p + invalid, false},
            {p + precomposed + "a", p + precomposed + "b", false},
        };
        // The form this processor runs, and the one for processors without AVX2.
        for (bool (*areEqual)(ZelText, ZelText) : {ZelText_areEqual, ZelTextUnicode::areEqualWithoutAvx2})
            for (const Case &c : cases)
            {
                // Each call to atEnd overwrites the previous copy at the page end, so the other
                // side of each comparison comes from these strings.
                std::string a = c.a, b = c.b;  // held apart from the copies at the end of the page
                // The two calls put each side at the page end in turn.
                EXPECT_EQ(areEqual(atEnd(c.a), b.c_str()), c.equal) << n << ": " << c.a << " / " << c.b;
                EXPECT_EQ(areEqual(a.c_str(), atEnd(c.b)), c.equal) << n << ": " << c.a << " / " << c.b;
            }
    }
    munmap(region, 2 * page);
}

// A sort readies each text's comparison once: the order is the one that comparing the texts
// two at a time gives, whatever the texts hold.
TEST(Text, SortingAListOrdersAsPairwiseComparison)
{
    // NULLs, unreadable bytes, equivalent forms, full-width letters and an emoji, added in three
    // rounds, so the sort meets ties between distinct texts with the same content.
    const char *texts[] = {"b", "a", nullptr, "\xFF", precomposed, decomposed, fullWidthA, "A", "ab", "",
                           "a\xCC\x81" "b", "\xC3\xA1", invalid, "\xEF\xBD\x81", "Z", nullptr, "e", "\xF0\x9F\x98\x80", "f"};
    ZelTestHeld<ZelList_ZelText> list(ZelListCreate_ZelText());
    for (int round = 0; round < 3; ++round)
        for (const char *t : texts)
            ZelListAppendValue_ZelText(list, t ? ZelText_make(t) : nullptr);
    std::vector<ZelText> expected(ZelListGetData_ZelText(list), ZelListGetData_ZelText(list) + ZelListGetCount_ZelText(list));
    ZelListDetail::mergeSort(expected, ZelText_isLessThan);
    ZelListSort_ZelText(list);
    std::vector<ZelText> sorted(ZelListGetData_ZelText(list), ZelListGetData_ZelText(list) + ZelListGetCount_ZelText(list));
    // Vectors of pointers are compared, so the sort must keep equal texts in the same relative
    // order that the merge sort gives.
    EXPECT_EQ(sorted, expected);
}

// Lists of ASCII texts alone are sorted by their bytes: the order, ties kept in place, is the one
// a plain stable sort by strcmp gives, at sizes around the sort's runs of eight.
TEST(Text, SortingAsciiTextsOrdersAsStrcmp)
{
    const char *words[] = {"projector 12", "mirror 4", "projector 1", "dome", "Projector", "mirror 4", "", "projector 12"};
    for (size_t count : {size_t(2), size_t(8), size_t(9), size_t(37), size_t(300)})
    {
        ZelTestHeld<ZelList_ZelText> list(ZelListCreate_ZelText());
        for (size_t i = 0; i < count; ++i)
            ZelListAppendValue_ZelText(list, ZelText_make(words[(i * 5 + i / 3) % std::size(words)]));
        std::vector<ZelText> expected(ZelListGetData_ZelText(list), ZelListGetData_ZelText(list) + count);
        // strcmp orders by bytes, so the empty text comes first and "Projector" comes before the
        // lower-case words. stable_sort keeps duplicates in list order, which the pointer
        // comparison then checks.
        std::stable_sort(expected.begin(), expected.end(), [](ZelText a, ZelText b) { return strcmp(a, b) < 0; });
        ZelListSort_ZelText(list);
        EXPECT_EQ(std::vector<ZelText>(ZelListGetData_ZelText(list), ZelListGetData_ZelText(list) + count), expected)
            << count << " texts";
    }
}

TEST(Text, Summary)
{
    // NULL and the empty text both summarise as the character reference for zero. Markup escapes <
    // and & but leaves > as written.
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(nullptr)), "<code>&#0;</code>");
    Held empty(ZelText_make(""));
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(empty)), "<code>&#0;</code>");
    Held markup(ZelText_make("a<b>&c"));
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(markup)), "<code>a&lt;b>&amp;c</code>");

    // Up to 1024 characters are shown whole. A 1025th character is cut off and replaced by an
    // ellipsis.
    std::string exact(1024, 'x');
    Held whole(ZelText_make(exact.c_str()));
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(whole)), "<code>" + exact + "</code>");
    Held longer(ZelText_make((exact + "y").c_str()));
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(longer)), "<code>" + exact + "\u2026</code>");

    // Summarising a text that nobody has retained yet leaves it alive.
    ZelText fresh = ZelText_make("fresh");
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(fresh)), "<code>fresh</code>");
    // Summarising leaves the unretained text registered with the heap; the retain and release pair
    // then gives it up.
    EXPECT_TRUE(ZelHeap_isRegistered(fresh));
    ZelRetain(fresh);
    ZelRelease(fresh);
    Held bad(ZelText_make("\xC0\xAF"));
    // An unreadable text summarises as an empty code element.
    EXPECT_EQ(ZelTest_take(ZelText_getSummary(bad)), "<code></code>");
}

TEST(Text, MakeWithMaxLength)
{
    Held cut(ZelText_makeWithMaxLength("abcdef", 3));
    EXPECT_STREQ(cut, "abc");
    Held shorter(ZelText_makeWithMaxLength("ab", 3));
    EXPECT_STREQ(shorter, "ab");
    // A short string followed by unreadable memory: only its own bytes may be read.
    char *exact = static_cast<char *>(malloc(3));
    memcpy(exact, "ab", 3);
    Held fromShort(ZelText_makeWithMaxLength(exact, 100));
    // The buffer is freed before the text is checked, and the text still reads "ab".
    free(exact);
    EXPECT_STREQ(fromShort, "ab");
    // NULL with a limit gives an empty text.
    Held none(ZelText_makeWithMaxLength(nullptr, 5));
    EXPECT_STREQ(none, "");
}

TEST(Text, MakeFromData)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\x80", false},      // overlong three-byte
        {"\xED\xA0\x80", false},      // encoded surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // stray continuation
        {"ab\xE2\x82", true},         // cut off by the end
        {"\xE2\x82\xAC", true},       // euro sign
    };
    for (const auto &c : cases)
    {
        // The bytes are checked as UTF-8. Overlong forms, encoded surrogates, values above the
        // Unicode range and stray continuation bytes give NULL. A sequence cut off by the end of
        // the data is accepted.
        ZelText t = ZelText_makeFromData(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(t != nullptr, c.valid) << c.bytes;
        // The retain and release pair gives up each made text; NULL results pass through it too.
        ZelRetain(t);
        ZelRelease(t);
    }
    // Zero bytes give NULL even from a valid pointer.
    EXPECT_EQ(ZelText_makeFromData(reinterpret_cast<const unsigned char *>("x"), 0), nullptr);
}

TEST(Text, MakeFromUtf32MacRomanAndPlatformString)
{
    // A NULL array of zero values gives an empty text.
    Held empty(ZelText_makeFromUtf32(nullptr, 0));
    EXPECT_STREQ(empty, "");
    // One value per code point, which encode to one, two and four bytes.
    uint32_t values[] = {'h', 0xE9, 0x1F600};
    Held t(ZelText_makeFromUtf32(values, 3));
    EXPECT_EQ(std::string(t), std::string("h\xC3\xA9") + emoji);
    Held roman(ZelText_makeFromMacRoman("caf\x8E"));  // 0x8E is é in Mac OS Roman
    EXPECT_STREQ(roman, "caf\xC3\xA9");
    EXPECT_EQ(ZelText_makeFromMacRoman(nullptr), nullptr);
    icu::UnicodeString platform = icu::UnicodeString::fromUTF8("gr\xC3\xBC\xC3\x9F");
    // makeFromCFString here takes a pointer to an ICU string.
    Held fromPlatform(ZelText_makeFromCFString(&platform));
    EXPECT_STREQ(fromPlatform, "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(ZelText_makeFromCFString(nullptr), nullptr);
}

TEST(Text, Format)
{
    // Arguments are formatted printf-style.
    EXPECT_EQ(ZelTest_take(ZelText_format("%d-%s", 7, "x")), "7-x");
}

TEST(Text, ReplaceAndTruncate)
{
    Held aaa(ZelText_make("aaa")), aa(ZelText_make("aa")), b(ZelText_make("b"));
    // Matches are taken left to right without overlap, so "aa" in "aaa" is replaced once, leaving
    // "ba". A NULL replacement removes the match.
    Held replaced(ZelText_replace(aaa, aa, b));
    EXPECT_STREQ(replaced, "ba");
    Held removed(ZelText_replace(aaa, aa, nullptr));
    EXPECT_STREQ(removed, "a");
    // A NULL text to find returns the subject itself.
    EXPECT_EQ(ZelText_replace(aaa, nullptr, b), aaa.text);

    Held abcdef(ZelText_make("abcdef"));
    // The last argument picks the side: 1 keeps the first three characters and adds an ellipsis
    // after them, 0 keeps the last three with the ellipsis before them.
    Held end(ZelText_truncateWithEllipsis(abcdef, 3, 1));
    EXPECT_STREQ(end, "abc\u2026");
    Held begin(ZelText_truncateWithEllipsis(abcdef, 3, 0));
    EXPECT_STREQ(begin, "\u2026def");
    // A limit at or above the text's length, or a negative limit, returns the text itself.
    EXPECT_EQ(ZelText_truncateWithEllipsis(abcdef, 6, 1), abcdef.text);
    EXPECT_EQ(ZelText_truncateWithEllipsis(abcdef, -1, 1), abcdef.text);
}

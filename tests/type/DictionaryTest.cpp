/*
 * Checks the dictionary from text keys to real values. It is built from JSON holding parallel
 * "keys" and "values" arrays, or by setting entries, then looked up by key, summarised as an HTML
 * table that is cut short past a limit, and written back to JSON. Held keeps one reference per
 * wrapper, entries fills a dictionary with generated keys, and rows counts entry rows in a
 * summary.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "ZelTestSupport.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"

namespace {

/// A dictionary read from JSON text and held for the scope.
struct Held
{
    ZelDictionary_ZelText_ZelReal d;
    explicit Held(const char *jsonText)
    {
        json_object *js = json_tokener_parse(jsonText);
        d = ZelDictionary_ZelText_ZelReal_makeFromJson(js);
        json_object_put(js);
        ZelDictionary_ZelText_ZelReal_retain(d);
    }
    explicit Held(ZelDictionary_ZelText_ZelReal dictionary) : d(dictionary) { ZelDictionary_ZelText_ZelReal_retain(d); }
    // Deleted because a copy would release once more than it retains.
    Held(const Held &) = delete;
    ~Held() { ZelDictionary_ZelText_ZelReal_release(d); }
    std::string summary() const { return ZelTest_take(ZelDictionary_ZelText_ZelReal_getSummary(d)); }
    std::string string() const { return ZelTest_take(ZelDictionary_ZelText_ZelReal_getString(d)); }
    // Absent keys, a null key included, read as 0 in the tests below.
    double operator[](ZelText key) const { return ZelDictionaryGetValueForKey_ZelText_ZelReal(d, key); }
};

/// A dictionary of `count` entries whose keys are `keyLength` copies of a letter.
Held entries(int count, size_t keyLength = 1)
{
    // Wrapping the new dictionary keeps it referenced while it fills; entries(3, 300) gives keys
    // of 300 a's, b's and c's with values 0, 1 and 2.
    Held held(ZelDictionaryCreate_ZelText_ZelReal());
    for (int i = 0; i < count; ++i)
        ZelDictionarySetKeyValue_ZelText_ZelReal(held.d, ZelText_make(std::string(keyLength, char('a' + i)).c_str()), i);
    // Copying is deleted, so a new Held takes its own reference before held drops its one on
    // return.
    return Held(held.d);
}

size_t rows(const std::string &summary)
{
    size_t n = 0;
    // Counts the opening of each entry row; the ellipsis row opens with a colspan cell and is
    // never counted, and searching from one past each hit counts each once.
    for (size_t at = summary.find("<tr><td><code>"); at != std::string::npos; at = summary.find("<tr><td><code>", at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(Dictionary, SummaryTable)
{
    Held ab("{\"keys\":[\"A\",\"B\"],\"values\":[1.5,2]}");
    EXPECT_EQ(ab.summary(),
              "Dictionary containing 2 items: <table><tr><td><code>A</code></td><td> \u2192 1.5</td></tr>"
              "<tr><td><code>B</code></td><td> \u2192 2</td></tr></table>");
    EXPECT_EQ(entries(1).summary(), "Dictionary containing 1 item: <table><tr><td><code>a</code></td><td> \u2192 "
                                    "0</td></tr></table>");

    const std::string more = "<tr><td colspan=\"2\">\u2026</td></tr></table>";
    struct Case
    {
        int count;
        size_t keyLength, rows;
        bool ellipsis;
    } cases[] = {
        {25, 1, 20, true},
        {20, 1, 20, false},
        {3, 300, 2, true},  // the budget passes 400 after the second row
        {2, 300, 2, false},
    };
    for (const Case &c : cases)
    {
        // Short keys stop at 20 rows: 25 entries end with the ellipsis, 20 show all without it.
        // With 300-letter keys the length limit cuts 3 entries to 2 rows, while 2 entries fit, so
        // the marker appears only when entries are left out.
        std::string summary = entries(c.count, c.keyLength).summary();
        EXPECT_EQ(rows(summary), c.rows) << c.count;
        EXPECT_EQ(summary.ends_with(more), c.ellipsis) << c.count;
    }
}

TEST(Dictionary, LookupAcrossUnevenAndRepeatedEntries)
{
    Held repeated("{\"keys\":[\"x\",\"x\"],\"values\":[1,2]}");
    // Setting a key already present adds a third entry, as the three summary rows show, while
    // lookup keeps returning the first match; matching is case-sensitive.
    ZelDictionarySetKeyValue_ZelText_ZelReal(repeated.d, ZelText_make("x"), 3);
    EXPECT_EQ(repeated["x"], 1);
    EXPECT_EQ(repeated["X"], 0);
    EXPECT_EQ(repeated["y"], 0);
    EXPECT_EQ(rows(repeated.summary()), 3u);

    Held shortValues("{\"keys\":[\"a\",\"b\",\"c\"],\"values\":[1,2]}");
    // Key c has no value at its own index 2: with values [1,2] it reads 2, the last value, and
    // with no values it reads 0.
    EXPECT_EQ(shortValues["c"], 2);
    Held noValues("{\"keys\":[\"a\",\"b\",\"c\"],\"values\":[]}");
    EXPECT_EQ(noValues["c"], 0);
    EXPECT_EQ(rows(noValues.summary()), 3u);

    Held keysOnly("{\"keys\":[\"A\"]}");
    // Without a values array the list stays null, yet lookups and the summary give 0.
    EXPECT_EQ(keysOnly.d.values, nullptr);
    EXPECT_EQ(keysOnly["A"], 0);
    EXPECT_EQ(keysOnly.summary(), "Dictionary containing 1 item: <table><tr><td><code>A</code></td><td> \u2192 0</td></tr></table>");
}

TEST(Dictionary, NullKeysMatchNothing)
{
    Held held("{\"keys\":[7,\"A\"],\"values\":[5,6]}");
    // A non-string key becomes a null entry that keeps its place, so A still pairs with the second
    // value, and a null lookup does not match it.
    EXPECT_EQ(ZelListGetValue_ZelText(held.d.keys, 1), nullptr);
    EXPECT_EQ(held["A"], 6);
    EXPECT_EQ(held[nullptr], 0);
    EXPECT_EQ(held.summary(), "Dictionary containing 2 items: <table><tr><td><code>&#0;</code></td><td> \u2192 5</td></tr>"
                              "<tr><td><code>A</code></td><td> \u2192 6</td></tr></table>");
}

TEST(Dictionary, Json)
{
    EXPECT_EQ(Held("{\"keys\":[\"A\",\"B\"],\"values\":[1.5,0.25],\"other\":1}").string(),
              "{\"keys\":[\"A\",\"B\"],\"values\":[1.5,0.25]}");
    EXPECT_EQ(Held(ZelDictionaryCreate_ZelText_ZelReal()).string(), "{\"keys\":[],\"values\":[]}");
    // JSON with no keys array gives null lists: they write as null, setting a key changes nothing,
    // and lookups stay 0.
    for (const char *json : {"null", "3", "[1]", "{}", "{\"keys\":null}"})
    {
        Held none(json);
        EXPECT_EQ(none.string(), "{\"keys\":null,\"values\":null}") << json;
        EXPECT_EQ(none.summary(), "Empty dictionary");
        ZelDictionarySetKeyValue_ZelText_ZelReal(none.d, "ignored", 1);
        EXPECT_EQ(none["ignored"], 0);
    }
    // Keys and values of the wrong JSON type give empty lists instead, unlike missing or null
    // keys.
    EXPECT_EQ(Held("{\"keys\":1,\"values\":\"x\"}").string(), "{\"keys\":[],\"values\":[]}");
}

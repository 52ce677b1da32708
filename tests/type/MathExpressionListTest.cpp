/*
 * Checks math expression list values. Reading one from JSON parses its expressions and derives
 * input and output variable names. The value can be written back as JSON or a summary, evaluated
 * against a text-to-real dictionary, freed, and evaluated from two threads through copies. Held
 * and calculate wrap the reference counting so each test reads as input text and expected output
 * JSON.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <atomic>
#include <string>
#include <thread>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelMathExpressionList.h"

namespace {

/// A value read from JSON text and held for the scope.
struct Held
{
    // Retained once after reading and released once in the destructor; copying is deleted so that
    // single release stays paired.
    ZelMathExpressionList value;
    explicit Held(const char *jsonText)
    {
        // The JSON object is released as soon as the value has been made from it.
        json_object *js = json_tokener_parse(jsonText);
        value = ZelMathExpressionList_makeFromJson(js);
        json_object_put(js);
        ZelMathExpressionList_retain(value);
    }
    Held(const Held &) = delete;
    ~Held() { ZelMathExpressionList_release(value); }
    std::string string() const { return ZelTest_take(ZelMathExpressionList_getString(value)); }
};

/// The result dictionary's compact JSON for the given inputs; the dictionary is freed.
std::string calculate(ZelMathExpressionList value, const char *inputJson)
{
    json_object *js = json_tokener_parse(inputJson);
    ZelDictionary_ZelText_ZelReal input = ZelDictionary_ZelText_ZelReal_makeFromJson(js);
    json_object_put(js);
    ZelDictionary_ZelText_ZelReal_retain(input);
    // Input and result are each retained while in use and released before returning, so a call
    // leaves nothing held.
    ZelDictionary_ZelText_ZelReal result = ZelMathExpressionList_calculate(value, input);
    ZelDictionary_ZelText_ZelReal_retain(result);
    std::string text = ZelTest_take(ZelDictionary_ZelText_ZelReal_getString(result));
    ZelDictionary_ZelText_ZelReal_release(result);
    ZelDictionary_ZelText_ZelReal_release(input);
    return text;
}

}  // namespace

TEST(MathExpressionList, ParsesCalculatesAndWritesJson)
{
    Held product("{\"expressions\":[\"A * B\"]}");
    ASSERT_NE(product.value.parser, nullptr);
    EXPECT_EQ(product.string(), "{\"expressions\":[\"A * B\"],\"inputVariables\":[\"A\",\"B\"],\"outputVariables\":[\"result\"]}");
    // A missing input counts as 0, so A = 2 alone gives 0. Extra inputs such as C are ignored, and
    // an empty input also gives 0.
    EXPECT_EQ(calculate(product.value, "{\"keys\":[\"A\",\"B\"],\"values\":[2,3]}"), "{\"keys\":[\"result\"],\"values\":[6.0]}");
    EXPECT_EQ(calculate(product.value, "{\"keys\":[\"A\"],\"values\":[2]}"), "{\"keys\":[\"result\"],\"values\":[0.0]}");
    EXPECT_EQ(calculate(product.value, "{\"keys\":[\"A\",\"B\",\"C\"],\"values\":[2,3,4]}"),
              "{\"keys\":[\"result\"],\"values\":[6.0]}");
    EXPECT_EQ(calculate(product.value, "{}"), "{\"keys\":[\"result\"],\"values\":[0.0]}");
    EXPECT_EQ(ZelTest_take(ZelMathExpressionList_getSummary(product.value)),
              "List containing 1 item: <ul>\n<li><code>A * B</code></li></ul>");

    // The variable members are derived: reading parses the expressions again.
    Held stale("{\"expressions\":[\"A * B\"],\"inputVariables\":[\"X\"],\"outputVariables\":[\"Y\"]}");
    // Variable names given in JSON are ignored and derived again from the expressions, so stale
    // writes the same text as product.
    EXPECT_EQ(stale.string(), product.string());
}

TEST(MathExpressionList, ValuesWithoutParser)
{
    // An unbalanced parenthesis leaves no parser. The expression is still kept, written and
    // summarised, but the JSON omits the variable lists and calculating gives an empty dictionary.
    Held broken("{\"expressions\":[\"(A + 1\"]}");
    EXPECT_EQ(broken.value.parser, nullptr);
    EXPECT_EQ(broken.string(), "{\"expressions\":[\"(A + 1\"]}");
    EXPECT_EQ(ZelTest_take(ZelMathExpressionList_getSummary(broken.value)),
              "List containing 1 item: <ul>\n<li><code>(A + 1</code></li></ul>");
    EXPECT_EQ(calculate(broken.value, "{\"keys\":[\"A\"],\"values\":[2]}"), "{\"keys\":[],\"values\":[]}");

    // Missing expressions, an empty array, JSON null and a bare array all read as an empty
    // expression list with no parser.
    for (const char *json : {"{\"inputVariables\":[\"A\"]}", "{\"expressions\":[]}", "null", "[\"A\"]"})
    {
        Held empty(json);
        EXPECT_EQ(empty.value.parser, nullptr) << json;
        EXPECT_EQ(empty.string(), "{\"expressions\":[]}") << json;
    }

    // A non-text element never reaches the parser as text.
    Held nonText("{\"expressions\":[\"A\",7]}");
    EXPECT_EQ(nonText.value.parser, nullptr);
    EXPECT_EQ(nonText.string(), "{\"expressions\":[\"A\",null]}");
}

TEST(MathExpressionList, ReleaseFreesListAndParser)
{
    // The live heap count before reading is the baseline that the single release must return to.
    uint64_t before = ZelHeap_getLiveCount();
    json_object *js = json_tokener_parse("{\"expressions\":[\"y = x + 1\",\"2*x\"]}");
    ZelMathExpressionList value = ZelMathExpressionList_makeFromJson(js);
    json_object_put(js);
    EXPECT_GT(ZelHeap_getLiveCount(), before);
    ZelMathExpressionList_retain(value);
    // A plain struct copy takes no reference: the parser's count stays 1, and one release frees
    // everything made by the read.
    ZelMathExpressionList copy = value;  // a copy shares both
    EXPECT_EQ(ZelHeap_getReferenceCount(copy.parser), 1);
    ZelMathExpressionList_release(value);
    EXPECT_EQ(ZelHeap_getLiveCount(), before);
}

// Copies of one value share its parser; calculate nodes on different chains may use them at
// the same time.
TEST(MathExpressionList, CopiesCalculateConcurrently)
{
    Held shared("{\"expressions\":[\"A * B + A\"]}");
    std::atomic<int> wrong{0};
    // Each thread gets its own struct copy and retains it. With A = i and B = b, "A * B + A" must
    // give i·b + i; for example i = 4, b = 3 gives 16. Any other result is counted.
    auto work = [&](ZelMathExpressionList copy, double b) {
        ZelMathExpressionList_retain(copy);
        ZelList_ZelText keys = ZelListCreate_ZelText();
        ZelList_ZelText_retain(keys);
        ZelListAppendValue_ZelText(keys, ZelText_make("A"));
        ZelListAppendValue_ZelText(keys, ZelText_make("B"));
        for (int i = 0; i < 3000; ++i)
        {
            double values[] = {double(i), b};
            // A new values list is made on every pass and paired with the shared keys list.
            ZelDictionary_ZelText_ZelReal input =
                ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, ZelListCreateWithValueArray_ZelReal(values, 2));
            ZelDictionary_ZelText_ZelReal_retain(input);
            ZelDictionary_ZelText_ZelReal result = ZelMathExpressionList_calculate(copy, input);
            ZelDictionary_ZelText_ZelReal_retain(result);
            if (ZelDictionaryGetValueForKey_ZelText_ZelReal(result, "result") != i * b + i)
                ++wrong;
            ZelDictionary_ZelText_ZelReal_release(result);
            ZelDictionary_ZelText_ZelReal_release(input);
        }
        ZelList_ZelText_release(keys);
        ZelMathExpressionList_release(copy);
    };
    std::thread first(work, shared.value, 2.0), second(work, shared.value, 3.0);
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

/*
 * Checks that ZelText_removeHtml turns HTML into plain text, and that ZelXmlError writes libxml
 * errors to the log as single lines. The helper removeHtml feeds each input through
 * ZelText_removeHtml and gives back an optional string, so a null input shows up as nullopt. The
 * error tests read what ZelLogCapture caught, both from a parse run on another thread and from
 * direct calls with hand-built errors.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelTextHtml.h"

namespace {

// Each ZelText is retained before use and released before returning, so the result is copied into
// a std::string while it is still alive.
std::optional<std::string> removeHtml(const char *input)
{
    ZelText text = input ? ZelText_make(input) : nullptr;
    ZelRetain(text);
    ZelText plain = ZelText_removeHtml(text);
    ZelRetain(plain);
    // The result must be null or a separate object, never the input handed back.
    EXPECT_TRUE(!plain || plain != text);
    std::optional<std::string> result;
    if (plain)
        result = plain;
    ZelRelease(plain);
    ZelRelease(text);
    return result;
}

}  // namespace

TEST(TextHtml, RemovesMarkup)
{
    struct Case
    {
        const char *text;
        std::optional<std::string> expected;
    } cases[] = {
        {"1.5", "1.5"},
        {"a > b", "a > b"},
        {"", ""},
        {"<code>1.5</code>", "1.5"},
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"x<b>y</b>z", "xyz"},
        // Script and style elements go with their content and attributes.
        {"before<script type=\"text/javascript\">var s = \"<b>\";</script>middle"
         "<style media=\"all\">p { color: red }</style>after",
         "beforemiddleafter"},
        {"<p>one<script>1</script><script>2</script>two</p>", "onetwo"},
        {"<p>unclosed <i>markup", "unclosed markup"},
        {nullptr, std::nullopt},
    };
    // A null input is streamed as "NULL" because streaming a null char pointer is undefined.
    for (const auto &c : cases)
        EXPECT_EQ(removeHtml(c.text), c.expected) << (c.text ? c.text : "NULL");
}

TEST(TextHtml, LogsLibraryErrorsFromAnyThread)
{
    ZelLogCapture log;
    std::thread worker([] {
        xmlDocPtr document = xmlReadMemory("<a>", 3, "", nullptr, 0);
        xmlFreeDoc(document);
    });
    worker.join();
    std::vector<std::string> messages = log.messages();
    ASSERT_FALSE(messages.empty());
    const std::string &first = messages.front();
    EXPECT_EQ(first.rfind("Error: ", 0), 0u) << first;
    EXPECT_NE(first.find(" (line 1)"), std::string::npos) << first;
    EXPECT_EQ(first.find('\n'), std::string::npos) << first;
}

TEST(TextHtml, ErrorWithoutMessage)
{
    ZelLogCapture log;
    xmlError error;
    memset(&error, 0, sizeof error);
    error.line = 3;
    ZelXmlError(nullptr, &error);
    char message[] = "trailing\n";
    error.message = message;
    ZelXmlError(nullptr, &error);
    ZelXmlError(nullptr, nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Error:  (line 3)", "Error: trailing (line 3)"}));
}

// Summarize Value for integers and reals: the value's summary with any markup removed.
#include <cstdlib>

#include "library/ZelTextHtml.h"
#include "node/zel.data/zel.data.h"

// Both summarize classes share this details text, so they report the same title, keywords, version
// and dependency.
#define ZEL_SUMMARIZE_DETAILS                                                                            \
    "{ \"title\": \"Summarize Value\", \"keywords\": [ \"convert\", \"brief\", \"shorten\", \"debug\", " \
    "\"troubleshoot\", \"text\", \"string\", \"real\", \"number\", ], \"version\": \"1.0.1\", "          \
    "\"dependencies\": [ \"ZelTextHtml\", ], \"node\": { \"exampleCompositions\": [ ], }, }"

// Only one ZEL_NODE_MODULE may appear per file, because each use defines ZelNode_sourcePath, so
// the real class declares only its details.
ZEL_NODE_MODULE(zel_data_summarize_ZelInteger, "node/zel.data/zel.data.summarize.ZelInteger", ZEL_SUMMARIZE_DETAILS)
ZEL_MODULE_DETAILS(zel_data_summarize_ZelReal, ZEL_SUMMARIZE_DETAILS)

ZEL_NODE_CLASS(zel_data_summarize_ZelInteger, "zel.data.summarize.ZelInteger", ZelNodeFunction_nodeEvent,
               ZEL_IN("value", "ZelInteger"), ZEL_OUT("summary", "ZelText"))
ZEL_NODE_CLASS(zel_data_summarize_ZelReal, "zel.data.summarize.ZelReal", ZelNodeFunction_nodeEvent,
               ZEL_IN("value", "ZelReal"), ZEL_OUT("summary", "ZelText"))

namespace {

// Takes ownership of summary, which must come from malloc because it is released with free.
ZelText plainTextOf(char *summary)
{
    // The summary is read here, before it is freed on the next line.
    ZelText text = ZelText_removeHtml(summary);
    // The freed summary is no longer needed, because the plain text is a separate ZelText.
    free(summary);
    return text;
}

}  // namespace

// The integer summary goes through the same markup removal as the real one, so both outputs are
// plain text.
void zel_data_summarize_ZelInteger__nodeEvent(ZelInteger value, ZelText *summary)
{
    *summary = plainTextOf(ZelInteger_getSummary(value));
}

// The summary is built from the real value and stripped of markup, and the caller then retains the
// new text and releases the old one.
void zel_data_summarize_ZelReal__nodeEvent(ZelReal value, ZelText *summary)
{
    *summary = plainTextOf(ZelReal_getSummary(value));
}

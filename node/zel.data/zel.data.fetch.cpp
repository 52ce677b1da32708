#include "library/ZelUrlFetch.h"
#include "node/zel.data/zel.data.h"

ZEL_NODE_MODULE(zel_data_fetch, "node/zel.data/zel.data.fetch",
                "{ \"title\": \"Fetch Data\", \"keywords\": [ \"download\", \"open\", \"load\", \"import\", \"http\", "
                "\"url\", \"file\", \"get\", \"read\", \"text\", \"string\", \"binary\", \"csv\", \"tsv\", \"xml\", "
                "\"json\", ], \"version\": \"1.0.0\", \"dependencies\": [ \"ZelUrlFetch\" ], \"node\": { "
                "\"exampleCompositions\": [ \"ShowBarChart.zel\" ], }, }")

ZEL_NODE_CLASS(zel_data_fetch, "zel.data.fetch", ZelNodeFunction_nodeEvent, ZEL_IN("url", "ZelText"),
               ZEL_OUT("data", "ZelData"))

namespace {

/// The most a fetch of data takes (16 MiB): the files read so are parameter and preset texts of
/// a few hundred bytes, and the text made from the data is split into a list afterwards.
constexpr uint64_t maximumBytes = uint64_t(16) << 20;

}  // namespace

void zel_data_fetch__nodeEvent(ZelText url, ZelData *data)
{
    unsigned char *bytes = nullptr;
    uint32_t length = 0;
    // The size counts the bytes read and not the NUL after them, so data that is fetched and
    // saved again comes back byte for byte.
    if (ZelUrl_fetchNormalized(url, nullptr, maximumBytes, &bytes, &length))
        *data = ZelData_make(int64_t(length), bytes);
    else
        *data = ZelData_make(0, nullptr);
}

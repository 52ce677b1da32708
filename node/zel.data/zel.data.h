#pragma once
// Data node classes: passing a value on, summarising it as plain text, and moving raw data
// between the composition and files or the network.
#include "node/ZelNodeClass.h"
#include "type/ZelData.h"
#include "type/ZelInteger.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

/// sameValue = value.
ZEL_NODE_FUNCTION void zel_data_share_ZelReal__nodeEvent(ZelReal value, ZelReal *sameValue);
ZEL_NODE_FUNCTION void zel_data_share_ZelPoint2d__nodeEvent(ZelPoint2d value, ZelPoint2d *sameValue);

/// summary = the value's summary ("42", "%.11g" of a real) as plain text.
ZEL_NODE_FUNCTION void zel_data_summarize_ZelInteger__nodeEvent(ZelInteger value, ZelText *summary);
ZEL_NODE_FUNCTION void zel_data_summarize_ZelReal__nodeEvent(ZelReal value, ZelText *summary);

/// data = the whole content of the URL (a "data:" URL, a local file or an http or https
/// URL): exactly the bytes read, with a NUL kept after them in the buffer (not counted in
/// the size) so the data reads as text too. Empty data (size 0, no bytes) when the fetch
/// fails.
ZEL_NODE_FUNCTION void zel_data_fetch__nodeEvent(ZelText url, ZelData *data);

/// When saveData received the event, writes its bytes to the local file that url names
/// (resolved for saving): overwriteUrl 0 writes only when no file exists there, 2 appends,
/// any other value replaces the content. The file is written whole or not at all: a new file
/// beside it takes the content and is renamed over it, so a failure leaves the old file as it
/// was (and is logged with the path and the reason). `done` is never set by the class: every
/// input is non-blocking, so done carries every event.
ZEL_NODE_FUNCTION void zel_data_save__nodeEvent(ZelText url, ZelData saveData, bool saveDataEvent,
                                                ZelInteger overwriteUrl, bool *done);

#pragma once
// Reads the whole content of a URL into memory: a "data:" URL is decoded, a local file (a path
// or a "file:" URL) is read whole. Remote URLs are not fetched yet: they fail with a message.
#include <cstdint>

#include "type/ZelText.h"
#include "type/ZelUrl.h"

/// On success stores a new buffer (malloc; the caller frees it) holding the content followed by
/// one NUL byte, and the content's byte count (the NUL not counted). On failure answers false,
/// logs the reason (an empty url and a "data:" URL without a comma fail silently) and stores
/// nothing.
bool ZelUrl_fetch(ZelText url, unsigned char **data, uint32_t *dataLength);

/// The same for a URL its caller has normalised already (ZelUrl_normalize with no options), so
/// that it is normalised once: `url` is what the caller was given (a "data:" URL is read from
/// it, and messages name it when there is no normalised form), `normalized` its normal form.
bool ZelUrl_fetchNormalized(ZelText url, ZelUrl normalized, unsigned char **data, uint32_t *dataLength);

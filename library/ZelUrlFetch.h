#pragma once
// Reads the whole content of a URL into memory: a "data:" URL is decoded, a local file (a path
// or a "file:" URL) is read whole, and an http or https URL is fetched with one GET through
// libcurl.
//
// Only regular files are read locally: a FIFO, a device, a socket or a folder is refused at
// once (never opened for reading in a way that could wait), with the path and the reason in
// the log, and so is a file larger than the caller takes. The size read is the one the open
// file reports.
//
// Remote fetches are bounded: only http and https (redirects included), at most 10
// redirects, a connect timeout, a low-speed limit, an overall time limit and a maximum body
// size; server certificates are verified against the system's certificate store. An HTTP
// error status (400 and above) is a failure, whatever body comes with it. A "text/html"
// response in ISO Latin 1 ("text/html" or "text/html; charset=iso-8859-1", letter case
// ignored) is converted to UTF-8.
#include <cstdint>

#include "type/ZelText.h"
#include "type/ZelUrl.h"

/// On success stores a new buffer (malloc; the caller frees it) holding the content followed by
/// one NUL byte, and the content's byte count (the NUL not counted). On failure answers false,
/// logs the reason (an empty url, a "data:" URL without a comma and an empty download fail
/// silently) and stores nothing. Takes at most the limits' maximumBytes.
bool ZelUrl_fetch(ZelText url, unsigned char **data, uint32_t *dataLength);

/// The same with the most bytes this caller takes from a file or a response (never more than the
/// limits' maximumBytes), for a URL its caller may have normalised already (ZelUrl_normalize with
/// no options; NULL to have it normalised here): `url` is what the caller was given (a "data:"
/// URL is read from it, and messages name it when there is no normalised form).
bool ZelUrl_fetchNormalized(ZelText url, ZelUrl normalized, uint64_t maximumBytes, unsigned char **data,
                            uint32_t *dataLength);

/// The bounds of fetches: the time limits and redirects of remote ones, the size of all.
struct ZelUrlFetchLimits
{
    long connectTimeoutSeconds;   ///< 30
    long lowSpeedBytesPerSecond;  ///< 1024: slower than this ...
    long lowSpeedSeconds;         ///< 30: ... for this long ends the transfer
    long totalTimeoutSeconds;     ///< 600
    long maximumRedirects;        ///< 10
    uint64_t maximumBytes;        ///< 512 MiB, of a response or a local file; never more than
                                  ///< 4 GiB - 1 (lengths are 32-bit)
};

/// The limits in force, and a way to change them (tests shorten the timeouts). Values out of
/// range are clamped: timeouts to at least 1 s, maximumBytes to 1 B .. 4 GiB - 1.
ZelUrlFetchLimits ZelUrlFetch_getLimits(void);
void ZelUrlFetch_setLimits(ZelUrlFetchLimits limits);

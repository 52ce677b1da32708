#pragma once
// ZelUrl: a URL held as a text (a heap-registered UTF-8 string, or NULL). Besides the type
// operations: normalising whatever a user or a composition typed (a URL, an absolute or
// home-relative path, a relative name) into one canonical absolute URL, mapping file URLs to
// POSIX paths and back, splitting URLs and file paths, and the extension check used when
// saving.
//
// Relative names (the application's "parameters.data", "templates", "calibrationimages")
// resolve against the working directory; when that is the root folder or the process runs
// in a sandbox (a Flatpak), against the resources folder `<executable dir>/../Resources` for
// reading and the Desktop folder (XDG_DESKTOP_DIR, else $HOME/Desktop) for writing:
//
//     ZelUrl url = ZelUrl_normalize("parameters.data", ZelUrlNormalizeOption_none);
//     ZelText path = ZelUrl_getPosixPath(url);   // what open(2) takes
#include <cstdint>

#include "type/ZelInteger.h"
#include "type/ZelText.h"

struct json_object;

typedef ZelText ZelUrl;
ZEL_LIST_TYPE(ZelUrl)

/// What a URL is normalised for (a bit set).
typedef uint32_t ZelUrlNormalizeOptions;
enum : uint32_t
{
    ZelUrlNormalizeOption_none = 0,             ///< read an existing resource
    ZelUrlNormalizeOption_toWrite = 1,          ///< the URL names a file to be written
    ZelUrlNormalizeOption_webDefault = 2,       ///< a bare name becomes "http://" + name
    ZelUrlNormalizeOption_findApplication = 4,  ///< look missing paths up in the application folders
};

// Type-module operations.
ZelUrl ZelUrl_makeFromJson(struct json_object *js);
struct json_object *ZelUrl_getJson(ZelUrl url);
char *ZelUrl_getString(ZelUrl url);
char *ZelUrl_getSummary(ZelUrl url);
bool ZelUrl_areEqual(ZelUrl a, ZelUrl b);
bool ZelUrl_isLessThan(ZelUrl a, ZelUrl b);
void ZelUrl_retain(ZelUrl url);
void ZelUrl_release(ZelUrl url);

/// The canonical absolute URL of a URL, path or name; NULL for NULL. New, unretained.
ZelUrl ZelUrl_normalize(ZelText url, ZelUrlNormalizeOptions options);
/// The POSIX path of a "file:" URL (escapes decoded, nothing resolved); NULL otherwise.
ZelText ZelUrl_getPosixPath(ZelUrl url);
/// The path with its URL-reserved bytes written as "%XX".
ZelText ZelUrl_escapePosixPath(ZelText posixPath);
/// The text with every byte above 127 written as "%XX".
ZelText ZelUrl_escapeUTF8(ZelText text);
/// The text with its "%XX" escapes decoded.
ZelText ZelUrl_decodeRFC3986(ZelText text);
/// Splits a URL. Each out pointer may be NULL; outputs are written only when the answer is
/// true, each a new text or NULL for an absent part.
bool ZelUrl_getParts(ZelUrl url, ZelText *scheme, ZelText *user, ZelText *host, ZelInteger *port, ZelText *path,
                     ZelText *query, ZelText *fragment);
/// Splits a file URL's path into folder (up to and including the last "/"), file name and
/// extension.
bool ZelUrl_getFileParts(ZelUrl url, ZelText *path, ZelText *folder, ZelText *fileName, ZelText *extension);
/// Whether a file URL names a package (a folder shown as one file). Logs on failure.
bool ZelUrl_isBundle(ZelUrl url);
/// True for a non-empty text without scheme that begins neither "/" nor "~".
bool ZelUrl_isRelativePath(ZelUrl url);
/// The text unchanged when its extension is one of the array's strings, else with "." and
/// the array's first string appended.
ZelText ZelUrl_appendFileExtension(ZelText url, struct json_object *validExtensions);

/// The Desktop folder that files are written to when no other place is given (XDG_DESKTOP_DIR,
/// else $HOME/Desktop) as a path, newly allocated (free it); NULL when neither is set.
char *ZelUrl_getDesktopFolderPath(void);

// Where relative names resolve. The application shell may set these once at start-up;
// tests point them at fixtures.

/// The working directory that relative names resolve against. NULL (the default) uses the
/// process's own.
void ZelUrl_setWorkingDirectory(const char *path);
/// The executable whose "../Resources" folder holds the application's resources. NULL (the
/// default) uses the running executable (/proc/self/exe).
void ZelUrl_setExecutablePath(const char *path);

#include "type/ZelUrl.h"

#include <http_parser.h>
#include <json-c/json.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelUrl,
           "{\"title\":\"URL\",\"description\":\"Uniform Resource Locator.\",\"keywords\":[\"link\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"CoreServices.framework\",\"ZelInteger\",\"ZelOsStatus\","
           "\"ZelText\",\"ZelUrlParser\"]}")

namespace {

/// Finder-style platforms show "/" in file names as ":", so their file system stores a
/// typed ":" as U+A789. Linux file names hold ":" as it is: a path with a colon must reach
/// the file it names, so the exchange is off here.
#if defined(__APPLE__)
constexpr bool exchangeColons = true;
#else
constexpr bool exchangeColons = false;
#endif

constexpr std::string_view modifierLetterColon = "\xEA\x9E\x89";  // U+A789

/// The bytes of a POSIX path that a file URL writes as "%XX".
bool isReserved(unsigned char c)
{
    // Control bytes are escaped here. Bytes above 127 pass through and are escaped afterwards by
    // `escapeUtf8`, which is how `ZelUrl_normalize` chains the two.
    if (c >= 0x01 && c <= 0x1F)
        return true;
    switch (c)
    {
    case '"': case '$': case '&': case '+': case ',': case ':': case ';': case '=': case '?': case '@':
    case '#': case ' ': case '%':
        return true;
    default:
        return false;
    }
}

void appendEscaped(std::string &out, unsigned char c)
{
    // Upper-case hex, high nibble first: ':' (0x3A) becomes "%3A" and 0xC3 becomes "%C3".
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // `substr` clamps to the text's length, so a prefix longer than `s` compares unequal and gives
    // false.
    return s.substr(0, prefix.size()) == prefix;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// A letter, then one or more letters, digits, "+", "-" or ".", then ":".
bool containsScheme(std::string_view s)
{
    if (s.empty() || !isLetter(s[0]))
        return false;
    size_t i = 1;
    while (i < s.size() && (isLetter(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':';
}

std::string decode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        char c = s[i];
        if (c == '%')
        {
            // "%4" at the end stops decoding, and everything from the "%" on is dropped.
            if (s.size() - i < 3)
                break;  // a "%" with fewer than two characters after it ends the text
            // Each hex character is converted separately: "%41" becomes 'A' and advances past both
            // digits.
            c = char(ZelInteger_makeFromHexByte(s[i + 1]) << 4 | ZelInteger_makeFromHexByte(s[i + 2]));
            i += 2;
        }
        // A NUL, whether literal or decoded from "%00", ends the output, because the result is
        // later handed on as a C string.
        if (c == '\0')
            break;
        out += c;
    }
    return out;
}

std::string escapePosixPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // `isReserved` is tested first, so '%' itself becomes "%25" and `decode` gives back the
        // original bytes.
        if (isReserved(c))
            appendEscaped(out, c);
        else if (exchangeColons && path.substr(i, modifierLetterColon.size()) == modifierLetterColon)
        {
            out += "%3A";
            // This skips the rest of the three-byte U+A789 sequence; the loop's own increment
            // accounts for the last byte.
            i += modifierLetterColon.size() - 1;
        }
        else
            out += char(c);
    }
    return out;
}

std::string escapeUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (static_cast<unsigned char>(c) > 127)
            appendEscaped(out, static_cast<unsigned char>(c));
        else
            out += c;
    return out;
}

/// The path of a "file:" URL, or nothing for any other text.
std::optional<std::string> posixPathOf(std::string_view url)
{
    if (!startsWith(url, "file:"))
        return std::nullopt;
    url.remove_prefix(5);
    if (startsWith(url, "//"))
        url.remove_prefix(2);
    std::string path = decode(url);
    if (exchangeColons)
    {
        std::string exchanged;
        for (char c : path)
            if (c == ':')
                exchanged += modifierLetterColon;
            else
                exchanged += c;
        path = exchanged;
    }
    return path;
}

bool exists(const std::string &path)
{
    struct stat info;
    // Any successful stat counts, for a file or a folder alike.
    return stat(path.c_str(), &info) == 0;
}

std::string resolve(const std::string &path)
{
    char *resolved = realpath(path.c_str(), nullptr);
    // A path that cannot be resolved, such as a file not yet written, is returned unchanged, so
    // URLs for new files can still be formed.
    if (!resolved)
        return path;
    std::string result = resolved;
    free(resolved);
    return result;
}

/// An environment variable, or nothing when it is unset or empty.
std::optional<std::string> environment(const char *name)
{
    const char *value = getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

/// Joins a folder and a name with one "/" between them.
std::string join(const std::string &folder, std::string_view name)
{
    // "/home/u/" and "a" give "/home/u/a"; an empty folder and "a" give "/a".
    if (!folder.empty() && folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// The mutex guards both overrides. Readers copy the value while holding the lock and release it
// before any system call.
std::mutex settingsMutex;
std::optional<std::string> workingDirectoryOverride;
std::optional<std::string> executablePathOverride;

std::string workingDirectory()
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        if (workingDirectoryOverride)
            return *workingDirectoryOverride;
    }
    // With a NULL buffer, glibc's getcwd allocates the result, so it is copied and then freed.
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
        return "/";  // the folder is gone: resolve as an application started without one
    std::string result = cwd;
    free(cwd);
    return result;
}

std::optional<std::string> executablePath()
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        if (executablePathOverride)
            return *executablePathOverride;
    }
    char buffer[PATH_MAX + 1];
    // readlink does not NUL-terminate, so the string is built from the returned length. One byte
    // of `buffer` is spare.
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return std::nullopt;
    return std::string(buffer, size_t(length));
}

/// `<executable dir>/../Resources`, resolved; nothing when it does not exist.
std::optional<std::string> resourcesFolder()
{
    std::optional<std::string> executable = executablePath();
    if (!executable)
        return std::nullopt;
    // For "/opt/app/bin/app", the folder is "/opt/app/bin", and "/opt/app/bin/../Resources"
    // resolves to "/opt/app/Resources". If that folder is missing, realpath fails and nothing is
    // returned.
    char *resolved = realpath(executable->c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    // dirname may write into `resolved`, so its result is copied into `folder` before `resolved`
    // is freed.
    std::string folder = dirname(resolved);
    free(resolved);
    char *resources = realpath((folder + "/../Resources").c_str(), nullptr);
    if (!resources)
        return std::nullopt;
    std::string result = resources;
    free(resources);
    return result;
}

std::optional<std::string> desktopFolder()
{
    // Only the environment variable is consulted. With neither variable set there is no Desktop
    // folder.
    if (std::optional<std::string> desktop = environment("XDG_DESKTOP_DIR"))
        return desktop;
    if (std::optional<std::string> home = environment("HOME"))
        return join(*home, "Desktop");
    return std::nullopt;
}

bool runsInSandbox()
{
    // Either the FLATPAK_ID variable or the /.flatpak-info file counts as running inside Flatpak.
    return environment("FLATPAK_ID") || access("/.flatpak-info", F_OK) == 0;
}

/// Where the system's relative names live.
std::string pathOfRelativeName(std::string_view name, ZelUrlNormalizeOptions options)
{
    std::string folder = workingDirectory();
    // With no resources folder, the working directory stays, even for writing. With a resources
    // folder but no Desktop, writing also stays in the working directory.
    if (folder == "/" || runsInSandbox())
    {
        if (std::optional<std::string> resources = resourcesFolder())
        {
            if (!(options & ZelUrlNormalizeOption_toWrite))
                folder = *resources;
            else if (std::optional<std::string> desktop = desktopFolder())
                folder = *desktop;
        }
    }
    std::string path = join(folder, name);

    // The application folders are searched only when the joined path is missing. If none of them
    // holds the name, the missing joined path is returned.
    if ((options & ZelUrlNormalizeOption_findApplication) && !exists(path))
    {
        // The last existing candidate wins: system before local before the user's own.
        std::optional<std::string> home = environment("HOME");
        // An empty candidate stands for an unset HOME and is skipped by the loop below.
        std::string candidates[] = {home ? join(*home, ".local/share/applications/" + std::string(name)) : "",
                                    "/usr/local/share/applications/" + std::string(name),
                                    "/usr/share/applications/" + std::string(name)};
        for (const std::string &candidate : candidates)
            if (!candidate.empty() && exists(candidate))
                path = candidate;
    }
    return path;
}

/// The per-user temporary folder, without a trailing "/"; nothing when there is none.
std::optional<std::string> userTemporaryFolder()
{
    // A TMPDIR of "/tmp/u///" gives "/tmp/u", and a lone "/" stays "/". An empty or unset TMPDIR
    // gives nothing.
    std::optional<std::string> folder = environment("TMPDIR");
    if (!folder)
        return std::nullopt;
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    return folder;
}

std::string fileUrl(const std::string &path)
{
    // There is no "//" after "file:", so "/a b" becomes "file:/a%20b".
    return "file:" + escapePosixPath(resolve(path));
}

ZelText makeText(const std::string &s)
{
    return ZelText_make(s.c_str());
}

ZelText makePart(const char *text, const http_parser_url &parts, int field)
{
    // An absent field gives NULL rather than an empty text.
    if (!(parts.field_set & (1 << field)))
        return nullptr;
    // The offsets index the very buffer that was split, so `text` must be that buffer.
    return ZelText_makeWithMaxLength(text + parts.field_data[field].off, parts.field_data[field].len);
}

/// Splits "file:///path?query#fragment", which http-parser refuses for its empty host.
bool splitFileUrlWithoutHost(std::string_view url, http_parser_url &parts)
{
    if (!startsWith(url, "file:///"))
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;  // as http-parser refuses them
    memset(&parts, 0, sizeof parts);
    // Offsets and lengths fit the 16-bit fields because `split` refuses anything longer than
    // `longestSplittableUrl` first.
    auto set = [&](int field, size_t from, size_t to) {
        parts.field_set |= uint16_t(1 << field);
        parts.field_data[field].off = uint16_t(from);
        parts.field_data[field].len = uint16_t(to - from);
    };
    set(UF_SCHEMA, 0, 4);
    size_t pathEnd = url.find_first_of("?#", 7);
    if (pathEnd == std::string_view::npos)
        pathEnd = url.size();
    set(UF_PATH, 7, pathEnd);
    if (pathEnd < url.size() && url[pathEnd] == '?')
    {
        size_t queryEnd = url.find('#', pathEnd + 1);
        if (queryEnd == std::string_view::npos)
            queryEnd = url.size();
        set(UF_QUERY, pathEnd + 1, queryEnd);
        pathEnd = queryEnd;
    }
    if (pathEnd < url.size() && url[pathEnd] == '#')
        set(UF_FRAGMENT, pathEnd + 1, url.size());
    return true;
}

/// http-parser keeps offsets and lengths in 16 bits: longer texts would come back cut.
constexpr size_t longestSplittableUrl = 0xFFFF;

bool split(std::string_view url, http_parser_url &parts)
{
    if (url.size() > longestSplittableUrl)
        return false;
    http_parser_url_init(&parts);
    // The third argument, 0, tells http-parser that this is not a CONNECT target, so it expects a
    // full URL.
    if (http_parser_parse_url(url.data(), url.size(), 0, &parts) == 0)
        return true;
    return splitFileUrlWithoutHost(url, parts);
}

bool isValidUtf8(const char *text)
{
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    // A preflight with no output buffer: valid UTF-8 reports U_BUFFER_OVERFLOW_ERROR (or success
    // when empty), while malformed input reports a different error.
    u_strFromUTF8(nullptr, 0, &units, text, -1, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

}  // namespace

ZelUrl ZelUrl_makeFromJson(struct json_object *js)
{
    // Anything other than a JSON string, including NULL, gives an empty URL.
    const char *text = js && json_object_is_type(js, json_type_string) ? json_object_get_string(js) : "";
    char *copy = strdup(text);
    // The copy is registered with `free` as its disposer and the tag "url".
    ZelRegisterF(copy, free, __FILE__, __LINE__, __func__, "url");
    return copy;
}

struct json_object *ZelUrl_getJson(ZelUrl url)
{
    // A NULL URL becomes the JSON string "".
    return json_object_new_string(url ? url : "");
}

char *ZelUrl_getString(ZelUrl url)
{
    return ZEL_TYPE_GET_STRING(ZelUrl, url);
}

char *ZelUrl_getSummary(ZelUrl url)
{
    if (!url)
        return strdup("");
    ZelText truncated = ZelText_truncateWithEllipsis(url, 1024, 1);
    char *summary = strdup(truncated ? truncated : "");
    // Only a text other than `url` is disposed of, by a retain followed by a release, after its
    // bytes have been copied.
    if (truncated != url)
    {
        // A new text: free it without touching the caller's.
        ZelRetain(truncated);
        ZelRelease(truncated);
    }
    return summary;
}

bool ZelUrl_areEqual(ZelUrl a, ZelUrl b)
{
    // Equality and order are those of texts: byte content, not normalised form.
    return ZelText_areEqual(a, b);
}

bool ZelUrl_isLessThan(ZelUrl a, ZelUrl b)
{
    return ZelText_isLessThan(a, b);
}

void ZelUrl_retain(ZelUrl url)
{
    ZelRetain(url);
}

void ZelUrl_release(ZelUrl url)
{
    ZelRelease(url);
}

ZelUrl ZelUrl_normalize(ZelText text, ZelUrlNormalizeOptions options)
{
    if (!text)
        return nullptr;
    std::string s = text;
    // A "file:" URL is decoded back to a plain path, so it passes through the same branches as a
    // typed path.
    if (startsWith(s, "file:"))
    {
        std::string_view rest = std::string_view(s).substr(5);
        if (startsWith(rest, "//"))
            rest.remove_prefix(2);
        s = decode(rest);
    }

    std::string result;
    // Branch order matters: a scheme wins, then "/", then "~", then the web default, and only then
    // the relative-name lookup.
    if (containsScheme(s))
    {
        // Only spaces are escaped here. Non-ASCII bytes are escaped at the end, and every other
        // character is kept.
        for (char c : s)
            if (c == ' ')
                result += "%20";
            else
                result += c;
    }
    else if (!s.empty() && s[0] == '/')
    {
        std::string path = s;
        // For reading, a missing "/tmp/x" with TMPDIR "/var/t/" becomes "/var/t/x". `substr(4)`
        // keeps the "/" after "/tmp".
        if (!(options & ZelUrlNormalizeOption_toWrite) && startsWith(path, "/tmp/") && !exists(path))
            if (std::optional<std::string> temporary = userTemporaryFolder())
                path = *temporary + path.substr(4);
        result = fileUrl(path);
    }
    else if (!s.empty() && s[0] == '~')
        result = fileUrl(environment("HOME").value_or("") + s.substr(1));
    else if (options & ZelUrlNormalizeOption_webDefault)
        result = "http://" + s;
    else
        result = fileUrl(pathOfRelativeName(s, options));

    if (!result.empty() && result.back() == '/')
        result.pop_back();
    // UTF-8 escaping runs last, so the scheme and web branches are escaped too.
    return makeText(escapeUtf8(result));
}

ZelText ZelUrl_getPosixPath(ZelUrl url)
{
    if (!url)
        return nullptr;
    // Escapes are decoded, but nothing is resolved or checked against the file system.
    std::optional<std::string> path = posixPathOf(url);
    return path ? makeText(*path) : nullptr;
}

ZelText ZelUrl_escapePosixPath(ZelText posixPath)
{
    return makeText(escapePosixPath(posixPath ? posixPath : ""));
}

ZelText ZelUrl_escapeUTF8(ZelText text)
{
    return makeText(escapeUtf8(text ? text : ""));
}

ZelText ZelUrl_decodeRFC3986(ZelText text)
{
    return makeText(decode(text ? text : ""));
}

bool ZelUrl_getParts(ZelUrl url, ZelText *scheme, ZelText *user, ZelText *host, ZelInteger *port, ZelText *path,
                     ZelText *query, ZelText *fragment)
{
    // NULL and the empty text give false, and no output is written.
    if (!url || !*url)
        return false;
    std::string text = url;
    http_parser_url parts;
    if (!split(text, parts))
    {
        // A "data:" URL that http-parser refuses reports only its scheme. Every other output is
        // NULL or 0.
        if (startsWith(text, "data:"))
        {
            if (scheme)
                *scheme = ZelText_make("data");
            for (ZelText *out : {user, host, path, query, fragment})
                if (out)
                    *out = nullptr;
            if (port)
                *port = 0;
            return true;
        }
        if (!(text.size() >= 7 && startsWith(text, "file:/") && text[6] != '/'))
            return false;
        text = "file://" + text.substr(5);  // "file:/a/b" is split as "file:///a/b"
        if (!split(text, parts))
            return false;
    }

    // `t` points into `text` after any rewrite, matching the offsets of the last split.
    const char *t = text.c_str();
    ZelText parsedScheme = makePart(t, parts, UF_SCHEMA);
    if (port)
    {
        if (parts.field_set & (1 << UF_PORT))
            *port = parts.port;
        else if (parsedScheme && strcmp(parsedScheme, "http") == 0)
            *port = 80;
        else if (parsedScheme && strcmp(parsedScheme, "https") == 0)
            *port = 443;
        else
            *port = 0;
    }
    if (scheme)
        *scheme = parsedScheme;
    else
    {
        // When the caller does not take the scheme, the new text is disposed of in the same way as
        // in `ZelUrl_getSummary`.
        ZelRetain(parsedScheme);
        ZelRelease(parsedScheme);
    }
    if (user)
        *user = makePart(t, parts, UF_USERINFO);
    if (host)
        *host = makePart(t, parts, UF_HOST);
    if (path)
        *path = makePart(t, parts, UF_PATH);
    if (query)
        *query = makePart(t, parts, UF_QUERY);
    if (fragment)
        *fragment = makePart(t, parts, UF_FRAGMENT);
    return true;
}

bool ZelUrl_getFileParts(ZelUrl url, ZelText *path, ZelText *folder, ZelText *fileName, ZelText *extension)
{
    // All four outputs are required. On these early failures nothing is written.
    if (!url || !*url || !path || !folder || !fileName || !extension)
        return false;
    std::optional<std::string> posixPath = posixPathOf(url);
    if (!posixPath)
    {
        *path = nullptr;
        return false;
    }
    *path = makeText(*posixPath);

    // "/" and "." are ASCII, so byte positions split the path where character positions do.
    std::string name;
    // "/a/b.c.txt" gives the folder "/a/" and the name "b.c.txt". The last dot then gives the file
    // name "b.c" and the extension "txt".
    size_t slash = posixPath->rfind('/');
    if (slash != std::string::npos)
    {
        *folder = makeText(posixPath->substr(0, slash + 1));
        name = posixPath->substr(slash + 1);
    }
    else
    {
        *folder = nullptr;
        name = *posixPath;
    }

    // ".bashrc" gives the empty file name "" and the extension "bashrc". A name without a dot gets
    // a NULL extension.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
    {
        *fileName = makeText(name.substr(0, dot));
        *extension = makeText(name.substr(dot + 1));
    }
    else
    {
        *fileName = makeText(name);
        *extension = nullptr;
    }
    return true;
}

bool ZelUrl_isBundle(ZelUrl url)
{
    if (!url || !*url)
        return false;
    std::optional<std::string> path = posixPathOf(url);
    if (!path)
        return false;

    // Invalid UTF-8, control bytes, spaces and DEL are logged as an invalid URL before the file
    // system is touched.
    bool valid = isValidUtf8(url);
    for (const char *p = url; valid && *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7F)
            valid = false;
    if (!valid)
    {
        ZelLogHere("Error: Couldn't check '%s': Invalid URL.", url);
        return false;
    }

    struct stat info;
    // A path that cannot be stat'ed is logged with errno's message.
    if (stat(path->c_str(), &info) != 0)
    {
        char buffer[256];
        ZelLogHere("Error: Couldn't check '%s': %s", url, strerror_r(errno, buffer, sizeof buffer));
        return false;
    }
    // Linux file managers show every folder as a folder: there are no packages.
    return false;
}

bool ZelUrl_isRelativePath(ZelUrl url)
{
    return url && *url && !containsScheme(url) && url[0] != '/' && url[0] != '~';
}

ZelText ZelUrl_appendFileExtension(ZelText url, struct json_object *validExtensions)
{
    std::string text = url ? url : "";
    size_t dot = text.rfind('.');
    if (dot != std::string::npos)
    {
        // Only ASCII letters are lowered, so "PNG" matches "png". The comparison is exact, so only
        // lower-case array entries can match.
        std::string extension = text.substr(dot + 1);
        for (char &c : extension)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        // A `validExtensions` that is not an array counts as empty, so nothing matches and nothing
        // is appended.
        size_t count = json_object_is_type(validExtensions, json_type_array) ? json_object_array_length(validExtensions) : 0;
        for (size_t i = 0; i < count; ++i)
        {
            const char *valid = json_object_get_string(json_object_array_get_idx(validExtensions, i));
            // With ["png","jpg"], "a.JPG" comes back unchanged, while "a" and "a.gif" become
            // "a.png" and "a.gif.png".
            if (valid && extension == valid)
                return makeText(text);
        }
    }
    json_object *first = json_object_is_type(validExtensions, json_type_array) ? json_object_array_get_idx(validExtensions, 0) : nullptr;
    // An empty or missing array leaves the text as it was, even when its extension matched
    // nothing.
    if (!first)
        return makeText(text);  // nothing to append
    return makeText(text + "." + json_object_get_string(first));
}

void ZelUrl_setWorkingDirectory(const char *path)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    // The path is copied, so the caller keeps its buffer. NULL restores the process's own working
    // directory.
    workingDirectoryOverride = path ? std::optional<std::string>(path) : std::nullopt;
}

void ZelUrl_setExecutablePath(const char *path)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    executablePathOverride = path ? std::optional<std::string>(path) : std::nullopt;
}

char *ZelUrl_getDesktopFolderPath(void)
{
    std::optional<std::string> folder = desktopFolder();
    // The caller frees the returned string.
    return folder ? strdup(folder->c_str()) : nullptr;
}

/*
 * Builds a domain's JSON path under the configuration folder, reads the file through the
 * local-file reader with a 1 MiB cap, and turns one key's value into a 64-bit integer. The path is
 * built, and the file read and parsed, anew at each call, so nothing is kept between calls.
 */
#include "platform/preferences/ZelPreferences.h"

#include <json-c/json.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "platform/files/ZelLocalFile.h"

ZEL_MODULE(ZelPreferences, "{\"title\":\"ZelPreferences\",\"dependencies\":[\"json-c\"]}")

namespace {

/// The most a file of preferences may hold (1 MiB): it holds a few keys.
constexpr uint64_t maximumFileBytes = uint64_t(1) << 20;

std::string configurationFolder()
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    // Only an absolute value counts, so a relative XDG_CONFIG_HOME falls through to HOME.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return "";
}

bool isPlainName(const char *domain)
{
    // A leading dot rules out ".", ".." and hidden names, and a slash would leave the folder.
    return domain && domain[0] && domain[0] != '.' && !strchr(domain, '/');
}

/// Integer text: an optional sign and decimal digits, nothing else.
bool parseInteger(const char *text, int64_t *value)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    long long parsed = strtoll(text, &end, 10);
    // The first-character test refuses leading blanks, which strtoll would skip: " 5" fails and
    // "+5" gives 5. errno catches values out of range.
    if (errno || end == text || *end || !(isdigit((unsigned char)text[0]) || text[0] == '-' || text[0] == '+'))
        return false;
    *value = parsed;
    return true;
}

}  // namespace

char *ZelPreferences_getPath(const char *domain)
{
    if (!isPlainName(domain))
        return nullptr;
    std::string folder = configurationFolder();
    if (folder.empty())
        return nullptr;
    return strdup((folder + "/" + domain + ".json").c_str());
}

bool ZelPreferences_getAppIntegerValue(const char *key, const char *domain, int64_t *value)
{
    if (!key || !value)
        return false;
    char *path = ZelPreferences_getPath(domain);
    if (!path)
        return false;
    // A file of preferences, never a FIFO or a device that would hold the caller.
    std::string text, reason;
    ZelLocalFileRead read = ZelLocalFile_readText(path, maximumFileBytes, &text, &reason);
    // A missing file is the ordinary case of no preference, so only other failures are logged;
    // errno is still the reader's here.
    if (read != ZelLocalFileRead::read && errno != ENOENT)
        ZelLogHere("Warning: Couldn't read the preferences \"%s\": %s", path, reason.c_str());
    free(path);
    if (read != ZelLocalFileRead::read)
        return false;
    json_object *root = json_tokener_parse(text.c_str());
    if (!root)
        return false;
    bool found = false;
    json_object *entry = nullptr;
    if (json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, key, &entry))
    {
        switch (json_object_get_type(entry))
        {
        case json_type_int:
            *value = json_object_get_int64(entry);
            found = true;
            break;
        case json_type_boolean:
            *value = json_object_get_boolean(entry) ? 1 : 0;
            found = true;
            break;
        case json_type_double:
        {
            double d = json_object_get_double(entry);
            // The bound keeps the cast inside int64_t, since 9.2e18 is below 2^63 (about
            // 9.223e18): 3.0 gives 3, while 2.5 or 1e19 is not found.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            {
                *value = int64_t(d);
                found = true;
            }
            break;
        }
        case json_type_string:
            found = parseInteger(json_object_get_string(entry), value);
            break;
        default:
            break;
        }
    }
    json_object_put(root);
    return found;
}

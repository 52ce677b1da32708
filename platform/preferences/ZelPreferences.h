#pragma once
// Application preferences: one small JSON object per preference domain, in the file
// "<domain>.json" of the user's configuration folder ($XDG_CONFIG_HOME, or ~/.config when that
// is unset or not an absolute path). Nothing here writes the files: the user (or an installer)
// does, such as
//
//     ~/.config/org.zel.Editor.json:   {"force2DDepth": 0}
#include <cstdint>

/// The file that holds a domain's preferences, newly allocated (the caller frees it); NULL when
/// there is no configuration folder or the domain is not a plain name (empty, holding a slash,
/// or starting with a dot).
char *ZelPreferences_getPath(const char *domain);

/// Reads the integer preference `key` of `domain`: true with the value when the key exists and
/// holds an integer, a boolean (0 or 1), a number with no fraction, or a text of decimal digits
/// (with an optional sign); false, with *value left alone, for a missing file, unreadable JSON,
/// a missing key or any other value.
bool ZelPreferences_getAppIntegerValue(const char *key, const char *domain, int64_t *value);

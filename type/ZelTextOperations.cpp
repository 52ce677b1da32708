// The text module's editing, searching, matching and case operations.
#include <fnmatch.h>
#include <json-c/json.h>
#include <locale.h>
#include <regex.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "floor/ZelModule.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"
#include "type/ZelTextUnicode.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelText.h"

ZEL_MODULE_LOG_NAME()

namespace {

// Every empty result in this file comes from here, made by ZelText_make from a null pointer.
ZelText emptyText()
{
    return ZelText_make(nullptr);
}

/// Whether the text reads as a Unicode string (NULL reads as empty).
bool isReadable(ZelText text)
{
    // Pure ASCII is already valid UTF-8, so the conversion check below is skipped.
    if (ZelTextUnicode::isAscii(text))
        return true;
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    // This is a pre-flight with no buffer: valid non-empty UTF-8 reports U_BUFFER_OVERFLOW_ERROR
    // with the needed length, empty input succeeds, and malformed bytes give a different failure.
    u_strFromUTF8(nullptr, 0, &units, text, -1, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

ZelText makeFromUnits(const icu::UnicodeString &string, int32_t start, int32_t length)
{
    // ICU's substring constructor pins a start or length outside the source to its bounds.
    return ZelTextUnicode::make(icu::UnicodeString(string, start, length));
}

const icu::Normalizer2 *nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(status);
}

/// The end of the canonical segment that starts at `i`: the next position before which
/// decomposition has a boundary.
int32_t segmentEnd(const icu::UnicodeString &s, int32_t i)
{
    const icu::Normalizer2 *normalizer = nfd();
    // The step goes by code point, so a surrogate pair is never split, and it then passes code
    // points that combine with what precedes them. Example: for "e", U+0301, "x" from 0 it steps
    // to 1; U+0301 has no boundary before it, so it steps to 2; 'x' has one, so 2 comes back.
    i = s.moveIndex32(i, 1);
    while (i < s.length() && !normalizer->hasBoundaryBefore(s.char32At(i)))
        i = s.moveIndex32(i, 1);
    return i;
}

/// If whole canonical segments from `start` on are canonically equivalent to `target`
/// (decomposed), their end; else -1.
int32_t matchSegments(const icu::UnicodeString &s, int32_t start, const icu::UnicodeString &target)
{
    icu::UnicodeString decomposed;
    int32_t end = start;
    // Segments are decomposed and appended one at a time so the walk stops as soon as the
    // decomposed prefix leaves the target. Example: the target is "e"+U+0301. At a precomposed
    // U+00E9, one segment decomposes to exactly the target and its end comes back. At
    // "e"+U+0301+U+0323, the segment decomposes to three units, longer than the target, so the
    // result is -1.
    while (end < s.length() && decomposed.length() < target.length())
    {
        int32_t next = segmentEnd(s, end);
        UErrorCode status = U_ZERO_ERROR;
        nfd()->normalizeSecondAndAppend(decomposed, s.tempSubStringBetween(end, next), status);
        end = next;
        if (U_FAILURE(status) || decomposed.length() > target.length() ||
            target.compare(0, decomposed.length(), decomposed) != 0)
            return -1;
    }
    // Running off the end of `s` with only part of the target decomposed gives -1.
    return decomposed == target ? end : -1;
}

/// Searching by windows: a window of the text equals the text to find as ZelText_areEqual
/// has it (canonical equivalence, width variants).
class Search
{
public:
    Search(ZelText text, ZelText find) : ascii(ZelTextUnicode::isAscii(text) && ZelTextUnicode::isAscii(find))
    {
        // When both are ASCII, bytes are code units, so the search compares bytes and never
        // converts. Otherwise both are read into UTF-16, and the comparison form of the text to
        // find is made once rather than per window.
        if (ascii)
        {
            haystack = text ? text : "";
            needle = find ? find : "";
            n = int64_t(strlen(haystack));
            m = int64_t(strlen(needle));
            return;
        }
        ZelTextUnicode::read(text, units);  // unreadable bytes read as empty
        icu::UnicodeString findUnits;
        readableFind = ZelTextUnicode::read(find, findUnits);
        n = units.length();
        m = findUnits.length();
        findForm = ZelTextUnicode::comparisonForm(findUnits, false);
    }

    // These are the code-unit lengths of the text and the text to find. Callers keep every
    // position passed to matchesAt within 1 to n - m + 1, since matchesAt reads the window without
    // a bounds check.
    int64_t n = 0, m = 0;

    /// Whether the window of m code units at 1-based `position` equals the text to find.
    bool matchesAt(int64_t position) const
    {
        if (ascii)
            return memcmp(haystack + position - 1, needle, size_t(m)) == 0;
        // A text to find that did not read as Unicode matches nowhere.
        if (!readableFind)
            return false;
        // Each window is put in comparison form on its own, costing one conversion per position
        // tried.
        icu::UnicodeString window(units, int32_t(position - 1), int32_t(m));
        return ZelTextUnicode::comparisonForm(window, false) == findForm;
    }

private:
    bool ascii;
    // haystack and needle are set only in ASCII mode; units and findForm are set only otherwise.
    const char *haystack = nullptr, *needle = nullptr;
    icu::UnicodeString units, findForm;
    bool readableFind = true;
};

/// The character locale that wildcard matching runs in: UTF-8 characters, every other
/// category "C". Made once and kept for the life of the process, so that no thread that
/// still uses it can see it freed.
locale_t wildcardLocale()
{
    // A function-local static is made once, even under concurrent first calls. The base
    // locale_t(0) takes every category outside LC_CTYPE from the POSIX locale. On failure
    // newlocale gives locale_t(0), which the caller checks.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    return locale;
}

bool isAsciiWhiteSpace(char c)
{
    // These are the six characters isspace accepts in the "C" locale, fixed here so the current
    // locale cannot change what is trimmed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Every letter in lower case, then the first code unit of each sentence capitalised.
void makeSentenceCase(icu::UnicodeString &s, const icu::Locale &locale)
{
    s.toLower(locale);
    // Sentence boundaries are found on an upper-cased copy: a lower-case letter after a full
    // stop does not begin a sentence. Upper-casing may lengthen the text (a sharp s becomes
    // two letters), so the boundaries can fall past the end of the lower-cased text.
    icu::UnicodeString upper(s);
    upper.toUpper(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(locale, status));
    // Without a sentence iterator, the text stays all lower case.
    if (U_FAILURE(status) || !sentences)
        return;
    sentences->setText(upper);
    int32_t start = sentences->first();
    for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE; start = end, end = sentences->next())
    {
        // Zero-width runs hold no letter to capitalise.
        if (end <= start)
            continue;
        if (start >= s.length())
            break;
        // One code unit is title-cased under the same locale; its title form may be longer (a
        // sharp s becomes "Ss"), and the replace takes that in.
        icu::UnicodeString first(s, start, 1);
        first.toTitle(nullptr, locale);
        s.replace(start, 1, first);
    }
}

}  // namespace

ZelText ZelText_substring(ZelText text, int32_t start, int32_t length)
{
    if (!text)
        return emptyText();
    bool ascii = ZelTextUnicode::isAscii(text);
    icu::UnicodeString units;
    // A non-ASCII text that does not read as Unicode gives the empty text.
    if (!ascii && !ZelTextUnicode::read(text, units))
        return emptyText();
    int64_t n = ascii ? int64_t(strlen(text)) : units.length();
    // The arithmetic runs in 64 bits so a start near INT32_MIN cannot overflow while the part
    // before position 1 is cut. Example with "hello": start 0, length 3 cuts one unit and gives
    // "he"; start 4, length 10 is cut at the end to 2 and gives "lo".
    int64_t first = start, count = length;
    if (first > n)
        return emptyText();
    if (first < 1)
    {
        count -= 1 - first;
        first = 1;
    }
    if (count <= 0)
        return emptyText();
    if (first + count - 1 > n)
        count = n - first + 1;
    // In ASCII each byte is one code unit, so the run is copied straight from the bytes.
    if (ascii)
        return ZelText_makeWithMaxLength(text + first - 1, uint64_t(count));
    return makeFromUnits(units, int32_t(first - 1), int32_t(count));
}

ZelText ZelText_append(const ZelText *texts, uint64_t count)
{
    if (count == 0)
        return nullptr;
    std::string joined;
    // A NULL array with a positive count joins nothing and gives a new empty text, not NULL.
    for (uint64_t i = 0; texts && i < count; ++i)
        if (texts[i] && isReadable(texts[i]))
            joined += texts[i];
    return ZelText_make(joined.c_str());
}

ZelText ZelText_appendWithSeparator(ZelList_ZelText texts, ZelText separator, bool includeEmptyParts)
{
    uint64_t count = ZelListGetCount_ZelText(texts);
    std::vector<ZelText> sequence;
    // List positions are 1-based.
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelText text = ZelListGetValue_ZelText(texts, i);
        if (!includeEmptyParts && !ZelText_isPopulated(text))
            continue;
        // The separator goes only between kept texts, never first or last. Example: "a", "", "b"
        // with "," gives "a,b" without empty parts and "a,,b" with them. A NULL separator is then
        // skipped by ZelText_append.
        if (!sequence.empty())
            sequence.push_back(separator);
        sequence.push_back(text);
    }
    if (sequence.empty())
        return nullptr;
    return ZelText_append(sequence.data(), sequence.size());
}

ZelText *ZelText_split(ZelText text, ZelText separator, bool includeEmptyParts, uint64_t *outputCount)
{
    if (outputCount)
        *outputCount = 0;
    icu::UnicodeString s, sep;
    if (!text || !separator || !ZelTextUnicode::read(text, s) || !ZelTextUnicode::read(separator, sep))
        return nullptr;
    int32_t n = s.length(), m = sep.length();
    std::vector<ZelText> parts;
    // With an empty separator, each code unit becomes a part, so a surrogate pair comes out as two
    // parts.
    if (m == 0)
        for (int32_t i = 0; i < n; ++i)
            parts.push_back(makeFromUnits(s, i, 1));
    else
    {
        int32_t p = 0, found = -1;  // 0-based here
        while (p < n)
        {
            // The separator is found literally in UTF-16, without canonical equivalence. The
            // search resumes after each hit, so occurrences never overlap. Example: ",a," with
            // empty parts gives "", then "a", then the tail part added below.
            found = s.indexOf(sep, p);
            int32_t end = found < 0 ? n : found;
            if (end > p || includeEmptyParts)
                parts.push_back(makeFromUnits(s, p, end - p));
            if (found < 0)
                break;
            p = found + m;
        }
        // The loop stops once p reaches n, so a separator that ends the text would otherwise leave
        // no trailing empty part. An empty text gives no parts at all.
        if (includeEmptyParts && n > 0 && found >= 0 && found + m == n)
            parts.push_back(emptyText());
    }
    // At least one slot is allocated, so an input that yields no parts still returns a non-NULL
    // array with a count of 0.
    ZelText *result = static_cast<ZelText *>(malloc(sizeof(ZelText) * (parts.empty() ? 1 : parts.size())));
    std::copy(parts.begin(), parts.end(), result);
    if (outputCount)
        *outputCount = parts.size();
    return result;
}

ZelText ZelText_replace(ZelText subject, ZelText stringToFind, ZelText replacement)
{
    if (!subject)
        return nullptr;
    // These cases return `subject` itself, not a new text.
    if (!stringToFind || !isReadable(stringToFind) || (replacement && !isReadable(replacement)))
        return subject;
    const char *with = replacement ? replacement : "";
    if (ZelTextUnicode::isAscii(subject) && ZelTextUnicode::isAscii(stringToFind))
    {
        std::string result;
        size_t findLength = strlen(stringToFind);
        const char *p = subject;
        // strstr scans left to right and resumes after each hit, so "aaa" with "aa" replaced by
        // "b" gives "ba". An empty text to find copies the subject unchanged.
        if (findLength)
            for (const char *hit; (hit = strstr(p, stringToFind)); p = hit + findLength)
                result.append(p, hit).append(with);
        result.append(p);
        return ZelText_make(result.c_str());
    }
    // This path is reached when either the subject or the text to find is not ASCII.
    icu::UnicodeString s, find, replace;
    ZelTextUnicode::read(subject, s);  // unreadable bytes read as empty
    ZelTextUnicode::read(stringToFind, find);
    ZelTextUnicode::read(with, replace);
    UErrorCode status = U_ZERO_ERROR;
    // The text to find is decomposed once; matchSegments decomposes the subject one segment at a
    // time to meet it.
    icu::UnicodeString target = nfd()->normalize(find, status);
    if (U_FAILURE(status) || target.isEmpty())
        return ZelTextUnicode::make(s);
    // Whole canonical segments that match are replaced; everything else is kept as it was
    // written, composed or not.
    icu::UnicodeString result;
    int32_t copied = 0;
    // A match is tried only at segment starts, so it never begins on a combining mark. Example: in
    // "café" with a precomposed U+00E9, finding "e"+U+0301 and replacing it with "E": c, a and f
    // each fail as one segment, and the é segment decomposes to the target, giving "cafE".
    for (int32_t i = 0; i < s.length();)
    {
        int32_t end = matchSegments(s, i, target);
        if (end < 0)
        {
            i = segmentEnd(s, i);
            continue;
        }
        result.append(s, copied, i - copied).append(replace);
        copied = i = end;
    }
    result.append(s, copied, s.length() - copied);
    return ZelTextUnicode::make(result);
}

ZelText ZelText_insert(ZelText text, int32_t position, ZelText newText)
{
    // These two returns hand back an input itself, not a new text.
    if (!newText)
        return text;
    if (!text)
        return newText;
    int64_t n = int64_t(ZelText_length(text));
    // Positions past the end append, and positions at or before 1 prepend. Example: inserting "X"
    // into "abc" at 4 gives "abcX"; at 0 it gives "Xabc".
    if (position > n)
    {
        ZelText parts[] = {text, newText};
        return ZelText_append(parts, 2);
    }
    if (position <= 1)
    {
        ZelText parts[] = {newText, text};
        return ZelText_append(parts, 2);
    }
    // Example: inserting "X" into "abc" at 2 splits the text into "a" and "bc" and gives "aXbc".
    ZelText before = ZelText_substring(text, 1, position - 1);
    ZelRetainForScope(before);
    ZelText after = ZelText_substring(text, position, int32_t(n - position + 1));
    ZelRetainForScope(after);
    ZelText parts[] = {before, newText, after};
    return ZelText_append(parts, 3);
}

ZelText ZelText_removeAt(ZelText text, int32_t start, int32_t length)
{
    // This uses 64-bit arithmetic and the same cut as ZelText_substring: "hello" with start -1,
    // length 3 loses two units before position 1 and removes only "h".
    int64_t first = start, count = length;
    if (first < 1)
    {
        count -= 1 - first;
        first = 1;
    }
    int64_t n = int64_t(ZelText_length(text));
    // When there is nothing to remove, the result is still a new copy of the text rather than the
    // text itself.
    if (first > n || count < 1)
        return ZelText_make(text);
    ZelText before = ZelText_substring(text, 1, int32_t(first - 1));
    ZelRetainForScope(before);
    int64_t rest = first + count;  // 1-based position of the first unit kept after the run
    // Example: "hello" with start 2, length 2 gives "h" before and rest 4, so after is "lo" and
    // the result is "hlo". A run reaching the end leaves after empty.
    ZelText after = rest > n ? emptyText() : ZelText_substring(text, int32_t(rest), int32_t(n - rest + 1));
    ZelRetainForScope(after);
    // ZelText_format's plain string is taken over without another copy.
    return ZelText_makeWithoutCopying(ZelText_format("%s%s", before, after));
}

ZelText ZelText_truncateWithEllipsis(ZelText text, int32_t maxLength, int32_t where)
{
    if (!text)
        return emptyText();
    uint64_t length = ZelText_length(text);
    // Casting through uint32_t turns a negative maxLength into a huge value, so such a text always
    // comes back itself.
    if (length <= uint64_t(uint32_t(maxLength)))
        return text;
    icu::UnicodeString s;
    ZelTextUnicode::read(text, s);
    icu::UnicodeString result;
    // The result is maxLength code units plus the ellipsis. Example: "abcdef" with maxLength 3
    // gives "…def" for where 0 and "abc…" for any other value.
    if (where == 0)
        result.append(UChar(0x2026)).append(s, s.length() - maxLength, maxLength);
    else
        result.append(s, 0, maxLength).append(UChar(0x2026));
    return ZelTextUnicode::make(result);
}

uint64_t ZelText_findFirstOccurrence(ZelText text, ZelText stringToFind, uint64_t startIndex)
{
    // An empty text to find is checked before a NULL text and gives 1 whatever startIndex is.
    if (ZelText_isEmpty(stringToFind))
        return 1;
    if (!text)
        return 0;
    Search search(text, stringToFind);
    if (search.m > search.n)
        return 0;
    uint64_t last = uint64_t(search.n - search.m + 1);
    // A startIndex of 0 counts as 1, and windows run up to the last one that fits. Example:
    // "abcabc" with "bc" and start 3 gives last 5; window 3 "ca" and window 4 "ab" fail, and
    // window 5 matches, so 5 comes back.
    for (uint64_t p = startIndex ? startIndex : 1; p <= last; ++p)
        if (search.matchesAt(int64_t(p)))
            return p;
    return 0;
}

uint64_t ZelText_findLastOccurrence(ZelText text, ZelText stringToFind)
{
    if (ZelText_isEmpty(stringToFind))
        return text ? ZelText_length(text) + 1 : 1;
    if (!text)
        return 0;
    Search search(text, stringToFind);
    if (search.m > search.n)
        return 0;
    // The scan runs backwards from the last window that fits, so the first hit is the last
    // occurrence.
    for (int64_t p = search.n - search.m + 1; p >= 1; --p)
        if (search.matchesAt(p))
            return uint64_t(p);
    return 0;
}

ZelList_ZelInteger ZelText_findOccurrences(ZelText text, ZelText stringToFind)
{
    if (ZelText_isEmpty(stringToFind) || !text)
        return nullptr;
    Search search(text, stringToFind);
    if (search.m > search.n)
        return nullptr;
    ZelList_ZelInteger positions = ZelListCreate_ZelInteger();
    // Positions advance by one, so overlapping occurrences all count: "aaa" with "aa" gives 1 and
    // 2. No hit gives an empty list, not NULL.
    for (int64_t p = 1; p <= search.n - search.m + 1; ++p)
        if (search.matchesAt(p))
            ZelListAppendValue_ZelInteger(positions, p);
    return positions;
}

bool ZelText_isLessThanNumeric(ZelText a, ZelText b)
{
    // json-c gives NULL for text that does not parse, and json_object_put accepts NULL. Example:
    // "9" is less than "10" here, though not in text order.
    json_object *ja = a ? json_tokener_parse(a) : nullptr;
    json_object *jb = b ? json_tokener_parse(b) : nullptr;
    ZelReal ra = ZelReal_makeFromJson(ja), rb = ZelReal_makeFromJson(jb);
    json_object_put(ja);
    json_object_put(jb);
    return ra < rb;
}

bool ZelText_compare(ZelText text, ZelTextMatchRule rule, ZelText pattern)
{
    // Regular expressions match case-insensitively by their own flag: lower-casing a
    // pattern would change what it means ("\S" is not "\s").
    ZelText lowerText = nullptr, lowerPattern = nullptr;
    // For the other rules, both sides are lowered once up front, so every comparison below is
    // case-sensitive. The lowered texts stay NULL when the rule is case-sensitive.
    if (!rule.caseSensitive && rule.kind != ZelTextMatchRule_MatchesRegEx)
    {
        text = lowerText = ZelText_changeCase(text, ZelTextCase_Lower);
        pattern = lowerPattern = ZelText_changeCase(pattern, ZelTextCase_Lower);
    }
    ZelRetainForScope(lowerText);
    ZelRetainForScope(lowerPattern);

    switch (rule.kind)
    {
        case ZelTextMatchRule_Equals:
            return ZelText_areEqual(text, pattern);
        case ZelTextMatchRule_Contains:
            return ZelText_findFirstOccurrence(text, pattern, 1) != 0;
        case ZelTextMatchRule_BeginsWith:
        case ZelTextMatchRule_EndsWith:
        {
            if (ZelText_isEmpty(pattern))
                return true;
            int64_t n = int64_t(ZelText_length(text)), m = int64_t(ZelText_length(pattern));
            // EndsWith puts the window at the last m units. Example: "report.txt" with ".txt"
            // gives n 10 and m 4, so the window starts at 7. A pattern longer than the text makes
            // start fall below 1 or the window overrun, and ZelText_substring cuts it.
            int64_t start = rule.kind == ZelTextMatchRule_BeginsWith ? 1 : n - m + 1;
            ZelText window = ZelText_substring(text, int32_t(start), int32_t(m));
            ZelRetainForScope(window);
            return ZelText_areEqual(window, pattern);
        }
        case ZelTextMatchRule_MatchesWildcard:
        {
            if (ZelText_isEmpty(pattern))
                return ZelText_isEmpty(text);
            // uselocale switches only this thread and is not undone. With flags 0, a '*' also
            // matches '/' and a leading '.', and a backslash escapes the next character.
            if (locale_t locale = wildcardLocale())
                uselocale(locale);
            return fnmatch(pattern, text ? text : "", 0) == 0;
        }
        case ZelTextMatchRule_MatchesRegEx:
        {
            if (ZelText_isEmpty(pattern))
                return ZelText_isEmpty(text);
            regex_t expression;
            char message[256];
            // The syntax is POSIX extended, and REG_NOSUB is set because only a yes or no is
            // needed. The search is unanchored, so "b" matches "abc".
            int flags = REG_EXTENDED | REG_NOSUB | (rule.caseSensitive ? 0 : REG_ICASE);
            int status = regcomp(&expression, pattern, flags);
            if (status != 0)
            {
                regerror(status, &expression, message, sizeof message);
                ZelLogHere("Error compiling regular expression: %s", message);
                // No regfree is needed here because regcomp failed.
                return false;
            }
            status = regexec(&expression, text ? text : "", 0, nullptr, 0);
            // A run-time error is logged and, like no match, gives false.
            if (status != 0 && status != REG_NOMATCH)
            {
                regerror(status, &expression, message, sizeof message);
                ZelLogHere("Error executing regular expression: %s", message);
            }
            regfree(&expression);
            return status == 0;
        }
        default:
            return false;
    }
}

ZelText ZelText_changeCase(ZelText text, ZelTextCase textCase)
{
    if (!text)
        return nullptr;
    // Lowering ASCII only shifts the letters A to Z, so ICU is skipped; the strdup buffer is taken
    // over without a copy.
    if (textCase == ZelTextCase_Lower && ZelTextUnicode::isAscii(text))
    {
        char *lower = strdup(text);
        for (char *p = lower; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p += 'a' - 'A';
        return ZelText_makeWithoutCopying(lower);
    }
    icu::UnicodeString s;
    ZelTextUnicode::read(text, s);  // unreadable bytes read as empty
    const icu::Locale &locale = icu::Locale::getDefault();
    switch (textCase)
    {
        case ZelTextCase_Lower: s.toLower(locale); break;
        case ZelTextCase_Upper: s.toUpper(locale); break;
        // With no break iterator, ICU title-cases at word boundaries and lowers the rest of each
        // word.
        case ZelTextCase_Word: s.toTitle(nullptr, locale); break;
        case ZelTextCase_Sentence: makeSentenceCase(s, locale); break;
        // Any other value gives an unchanged copy.
        default: break;
    }
    return ZelTextUnicode::make(s);
}

ZelText ZelText_trim(ZelText text)
{
    if (!text)
        return nullptr;
    // Only the six ASCII space characters are removed, so a no-break space stays. Example: "  a b
    // \n" gives "a b"; a text of all white space gives length 0.
    const char *begin = text;
    while (*begin && isAsciiWhiteSpace(*begin))
        ++begin;
    const char *end = begin + strlen(begin);
    while (end > begin && isAsciiWhiteSpace(end[-1]))
        --end;
    return ZelText_makeWithMaxLength(begin, uint64_t(end - begin));
}

uint32_t *ZelText_getUtf32Values(ZelText text, uint64_t *outputCount)
{
    if (outputCount)
        *outputCount = 0;
    icu::UnicodeString s;
    if (!text)
        return nullptr;
    ZelTextUnicode::read(text, s);  // unreadable bytes read as empty
    // This counts code points, so a surrogate pair is one value: "a" followed by an emoji is 3
    // code units and 2 values.
    int32_t count = s.countChar32();
    if (count == 0)
        return nullptr;
    uint32_t *values = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * size_t(count)));
    UErrorCode status = U_ZERO_ERROR;
    // The buffer holds exactly count values with no terminator; ICU reports that as a warning, not
    // a failure.
    s.toUTF32(reinterpret_cast<UChar32 *>(values), count, status);
    if (outputCount)
        *outputCount = uint64_t(count);
    return values;
}

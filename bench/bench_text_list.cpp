// Text making, comparing and measuring, list appending and reading, and sorting a list of
// texts: all on the path of every port value. Each is measured beside a bare baseline doing
// the same work with plain C strings, std::vector or ICU.
#include <benchmark/benchmark.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floor/heap/ZelHeap.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

// Each iteration makes a 20-byte text and drops it with one retain and one release, so the timing
// covers both creating and freeing it. BaselineStrdupFree below is the plain C match.
static void TextMakeRelease(benchmark::State &state)
{
    for (auto _ : state)
    {
        ZelText t = ZelText_make("Projector x position");
        ZelRetain(t);
        ZelRelease(t);
    }
}
BENCHMARK(TextMakeRelease);

static void BaselineStrdupFree(benchmark::State &state)
{
    for (auto _ : state)
    {
        char *t = strdup("Projector x position");
        // Keeps the copy observable, so the compiler can't remove the strdup and free pair.
        benchmark::DoNotOptimize(t);
        free(t);
    }
}
BENCHMARK(BaselineStrdupFree);

static void TextAreEqualAscii(benchmark::State &state)
{
    // These are two separate objects with equal content, made outside the loop. Only
    // ZelText_areEqual is timed, and it compares two objects rather than one object with itself.
    ZelText a = ZelText_make("uniform float projectorX;"), b = ZelText_make("uniform float projectorX;");
    ZelRetain(a);
    ZelRetain(b);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelText_areEqual(a, b));
    ZelRelease(a);
    ZelRelease(b);
}
BENCHMARK(TextAreEqualAscii);

static void TextAreEqualUnicode(benchmark::State &state)
{
    // a is 14 bytes long and b is 16, so this times ZelText_areEqual on texts whose bytes differ.
    // BaselineIcuNormalizedEqual measures the same case with ICU.
    ZelText a = ZelText_make("Caf\xC3\xA9 du d\xC3\xB4me"), b = ZelText_make("Cafe\xCC\x81 du do\xCC\x82me");
    ZelRetain(a);
    ZelRetain(b);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelText_areEqual(a, b));
    ZelRelease(a);
    ZelRelease(b);
}
BENCHMARK(TextAreEqualUnicode);

// The least an accented comparison takes: both texts read into UTF-16, both decomposed, the two
// forms compared.
static void BaselineIcuNormalizedEqual(benchmark::State &state)
{
    const char *a = "Caf\xC3\xA9 du d\xC3\xB4me", *b = "Cafe\xCC\x81 du do\xCC\x82me";
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    for (auto _ : state)
    {
        // Both conversions and both decompositions run inside the loop, so every iteration pays
        // the whole cost, as a comparison of two fresh texts would.
        icu::UnicodeString x = icu::UnicodeString::fromUTF8(a), y = icu::UnicodeString::fromUTF8(b);
        benchmark::DoNotOptimize(nfd->normalize(x, status) == nfd->normalize(y, status));
    }
}
BENCHMARK(BaselineIcuNormalizedEqual);

static void BaselineStrcmp(benchmark::State &state)
{
    const char *a = "uniform float projectorX;";
    // The copy sits at another address, so a and b are distinct pointers, as with the two ZelText
    // objects. 64 bytes hold the 25 characters and the terminator.
    char copy[64];
    strcpy(copy, a);
    const char *b = copy;
    for (auto _ : state)
    {
        // The compiler may no longer know the two texts: strcmp runs each time.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(strcmp(a, b));
    }
}
BENCHMARK(BaselineStrcmp);

static void TextLength(benchmark::State &state)
{
    // Arg(0) is plain ASCII, 14 bytes. Arg(1) puts a two-byte sequence in place of one letter,
    // making 15 bytes, so the pair of runs shows what that sequence costs ZelText_length.
    ZelText t = ZelText_make(state.range(0) ? "d\xC3\xB4me projector" : "dome projector");
    ZelRetain(t);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelText_length(t));
    ZelRelease(t);
}
BENCHMARK(TextLength)->Arg(0)->Arg(1);

static void BaselineStrlen(benchmark::State &state)
{
    // A writable array passed through DoNotOptimize on every turn, so strlen can't be folded into
    // the constant 14.
    char text[32] = "dome projector";
    const char *t = text;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(strlen(t));
    }
}
BENCHMARK(BaselineStrlen);

static void ListAppendGet(benchmark::State &state)
{
    for (auto _ : state)
    {
        ZelList_ZelReal list = ZelListCreate_ZelReal();
        ZelRetain(list);
        // The list starts empty on every iteration, so the timing includes its growth as well as
        // the appends, as push_back does below.
        for (int i = 0; i < 15; ++i)
            ZelListAppendValue_ZelReal(list, i);
        double sum = 0;
        // The list is read at positions 1 to 15 and the vector baseline at 0 to 14. Both sum the
        // same 15 values: 0 + 1 + ... + 14 = 105.
        for (uint64_t i = 1; i <= 15; ++i)
            sum += ZelListGetValue_ZelReal(list, i);
        benchmark::DoNotOptimize(sum);
        ZelRelease(list);
    }
}
BENCHMARK(ListAppendGet);

static void BaselineVectorAppendGet(benchmark::State &state)
{
    for (auto _ : state)
    {
        // Allocated with new, so the vector's own allocation is timed, just as
        // ZelListCreate_ZelReal's is.
        auto *list = new std::vector<double>;
        for (int i = 0; i < 15; ++i)
            list->push_back(i);
        double sum = 0;
        for (size_t i = 0; i < 15; ++i)
            sum += (*list)[i];
        benchmark::DoNotOptimize(sum);
        delete list;
    }
}
BENCHMARK(BaselineVectorAppendGet);

static void TextListAppendGet(benchmark::State &state)
{
    // One text is appended 15 times, so the timing covers the list's handling of text items, not
    // the making of texts.
    ZelText t = ZelText_make("0.125");
    ZelRetain(t);
    for (auto _ : state)
    {
        ZelList_ZelText list = ZelListCreate_ZelText();
        ZelRetain(list);
        for (int i = 0; i < 15; ++i)
            ZelListAppendValue_ZelText(list, t);
        for (uint64_t i = 1; i <= 15; ++i)
            benchmark::DoNotOptimize(ZelListGetValue_ZelText(list, i));
        ZelRelease(list);
    }
    ZelRelease(t);
}
BENCHMARK(TextListAppendGet);

namespace {

// Item count for every sort here: TextListSort and both baselines sort this many words.
constexpr int sortCount = 2000;

/// Words for sorting, the same in every run: parameter-like ASCII names that share their
/// prefixes ("projector 123", "mirror 45"), or accented words in composed and decomposed forms.
std::vector<std::string> sortWords(bool accented)
{
    static const char *const prefixes[] = {"projector ", "mirror ", "dome ", "projector tilt ", "fisheye "};
    static const char *const ascii[] = {"a", "e", "i", "o", "u", "r", "s", "t", "n", "l", "m", "p", "x", "y", "_"};
    static const char *const letters[] = {"a", "e", "r", "s", "t", "n", "\xC3\xA9", "e\xCC\x81", "\xC3\xB4",
                                          "o\xCC\x82", "\xC3\xBC", "\xC3\xA7", "\xC3\xB1", "\xC3\x85"};
    std::vector<std::string> words;
    // With a fixed seed, every call returns the same words in the same order, so TextListSort and
    // both baselines sort identical inputs.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // A linear congruential step; uint32_t arithmetic wraps modulo 2^32. The shift drops the
        // low 8 bits, which repeat with short periods in such generators, before the modulus picks
        // a value from 0 to n - 1.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < sortCount; ++i)
    {
        if (!accented)
        {
            // The shape is a prefix, a number from 0 to 999 and, half the time, one more
            // character, as in "dome 7_".
            std::string word = prefixes[next(std::size(prefixes))] + std::to_string(next(1000));
            if (next(2))
                word += ascii[next(std::size(ascii))];
            words.push_back(word);
            continue;
        }
        std::string word;
        // next(10) gives 0 to 9, so an accented word has 4 to 13 picks. Each picked item is one to
        // three bytes.
        size_t length = 4 + next(10);
        for (size_t k = 0; k < length; ++k)
            word += letters[next(std::size(letters))];
        words.push_back(word);
    }
    return words;
}

}  // namespace

// Sorting a list of 2,000 texts (the list is copied outside the timing: each run sorts the
// same order).
static void TextListSort(benchmark::State &state)
{
    ZelList_ZelText source = ZelListCreate_ZelText();
    ZelRetain(source);
    // range(0) becomes the bool passed to sortWords: Arg(0) sorts the ASCII words and Arg(1) the
    // accented ones.
    for (const std::string &word : sortWords(state.range(0)))
        ZelListAppendValue_ZelText(source, ZelText_make(word.c_str()));
    for (auto _ : state)
    {
        state.PauseTiming();
        // The copy and the release both stay outside the timing. Each run times only the sort, and
        // every sort starts from source's unsorted order.
        ZelList_ZelText list = ZelListCopy_ZelText(source);
        ZelRetain(list);
        state.ResumeTiming();
        ZelListSort_ZelText(list);
        state.PauseTiming();
        ZelRelease(list);
        state.ResumeTiming();
    }
    ZelRelease(source);
}
BENCHMARK(TextListSort)->Arg(0)->Arg(1);

static void BaselineStableSortStrcmp(benchmark::State &state)
{
    // ASCII words only, so this is the counterpart of TextListSort with Arg(0). The pointers in
    // source stay valid while words lives, which is the whole function.
    std::vector<std::string> words = sortWords(false);
    std::vector<const char *> source;
    for (const std::string &word : words)
        source.push_back(word.c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh unsorted copy for each run, made outside the timing.
        std::vector<const char *> items = source;
        state.ResumeTiming();
        std::stable_sort(items.begin(), items.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BaselineStableSortStrcmp);

// Accented texts sorted by their decomposed forms, each item read and decomposed once.
static void BaselineStableSortNormalizedOnce(benchmark::State &state)
{
    std::vector<std::string> words = sortWords(true);
    std::vector<const char *> source;
    for (const std::string &word : words)
        source.push_back(word.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<const char *> items = source;
        state.ResumeTiming();
        // Keys are built inside the timing: 2,000 decompositions per run, one per item, rather
        // than a pair per comparison as in BaselineIcuNormalizedEqual.
        std::vector<std::pair<icu::UnicodeString, const char *>> keyed;
        keyed.reserve(items.size());
        for (const char *item : items)
            keyed.emplace_back(nfd->normalize(icu::UnicodeString::fromUTF8(item), status), item);
        // compareCodePointOrder orders the decomposed forms by code point, not by raw UTF-16 unit.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first.compareCodePointOrder(b.first) < 0; });
        // Writes the sorted order back into items, so the result has the same form as the other
        // baseline's.
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = keyed[i].second;
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BaselineStableSortNormalizedOnce);

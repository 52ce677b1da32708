// Text making, comparing and measuring, and list appending and reading: all on the path of
// every port value. Each is measured beside a bare baseline doing the same work with
// plain C strings or std::vector.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/heap/ZelHeap.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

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
        benchmark::DoNotOptimize(t);
        free(t);
    }
}
BENCHMARK(BaselineStrdupFree);

static void TextAreEqualAscii(benchmark::State &state)
{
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
    ZelText a = ZelText_make("Caf\xC3\xA9 du d\xC3\xB4me"), b = ZelText_make("Cafe\xCC\x81 du do\xCC\x82me");
    ZelRetain(a);
    ZelRetain(b);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelText_areEqual(a, b));
    ZelRelease(a);
    ZelRelease(b);
}
BENCHMARK(TextAreEqualUnicode);

static void BaselineStrcmp(benchmark::State &state)
{
    const char *a = "uniform float projectorX;";
    char b[64];
    strcpy(b, a);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(strcmp(a, b));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BaselineStrcmp);

static void TextLength(benchmark::State &state)
{
    ZelText t = ZelText_make(state.range(0) ? "d\xC3\xB4me projector" : "dome projector");
    ZelRetain(t);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelText_length(t));
    ZelRelease(t);
}
BENCHMARK(TextLength)->Arg(0)->Arg(1);

static void BaselineStrlen(benchmark::State &state)
{
    char t[32] = "dome projector";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(strlen(t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BaselineStrlen);

static void ListAppendGet(benchmark::State &state)
{
    for (auto _ : state)
    {
        ZelList_ZelReal list = ZelListCreate_ZelReal();
        ZelRetain(list);
        for (int i = 0; i < 15; ++i)
            ZelListAppendValue_ZelReal(list, i);
        double sum = 0;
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

// The parameter file read (N, a preset) and saved (S) through the node classes, each beside the
// bare system calls it comes down to: a read with open and read, a save with a file written,
// synced and renamed into place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/log/ZelLog.h"
#include "node/zel.data/zel.data.h"

namespace {

const std::string parameters = "0.100 0.200 5.000 1 0.000 1.500 4.000 30.000 2 -1 0.000 -0.600 0.250 -10.000 10.000";

/// A folder of its own holding "parameters.data", removed with it.
struct Folder
{
    Folder()
    {
        char pattern[] = "/tmp/zel-bench-files.XXXXXX";
        path = mkdtemp(pattern);
        file = path + "/parameters.data";
        FILE *out = fopen(file.c_str(), "wb");
        fwrite(parameters.data(), 1, parameters.size(), out);
        fclose(out);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path, file;
};

}  // namespace

static void FetchParameterFile(benchmark::State &state)
{
    Folder folder;
    for (auto _ : state)
    {
        ZelData data = {0, nullptr};
        zel_data_fetch__nodeEvent(folder.file.c_str(), &data);
        benchmark::DoNotOptimize(data.data);
        ZelData_retain(data);
        ZelData_release(data);
    }
}
BENCHMARK(FetchParameterFile);

static void BaselineOpenAndRead(benchmark::State &state)
{
    Folder folder;
    char buffer[256];
    for (auto _ : state)
    {
        int fd = open(folder.file.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
        close(fd);
    }
}
BENCHMARK(BaselineOpenAndRead);

static void SaveParameterFile(benchmark::State &state)
{
    Folder folder;
    auto *bytes = static_cast<unsigned char *>(malloc(parameters.size()));
    memcpy(bytes, parameters.data(), parameters.size());
    ZelData data = ZelData_make(int64_t(parameters.size()), bytes);
    ZelData_retain(data);
    // Each save logs where it went: not measured, and not printed.
    ZelLog_setSink([](void *, const char *, const char *, unsigned, const char *, const char *) {}, nullptr, nullptr,
                   nullptr);
    bool done = false;
    for (auto _ : state)
        zel_data_save__nodeEvent(folder.file.c_str(), data, true, 1, &done);
    ZelLog_setSink(nullptr, nullptr, nullptr, nullptr);
    ZelData_release(data);
}
BENCHMARK(SaveParameterFile)->Unit(benchmark::kMicrosecond);

static void BaselineWriteSyncAndRename(benchmark::State &state)
{
    Folder folder;
    const std::string temporary = folder.path + "/.parameters.data.saving";
    for (auto _ : state)
    {
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(write(fd, parameters.data(), parameters.size()));
        fsync(fd);
        close(fd);
        rename(temporary.c_str(), folder.file.c_str());
    }
}
BENCHMARK(BaselineWriteSyncAndRename)->Unit(benchmark::kMicrosecond);

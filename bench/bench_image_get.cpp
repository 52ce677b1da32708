// Loading a 1920 × 1080 image file into a texture, as a composition does when it starts: each
// run is a fresh process (this program started again with "--child") that makes its GL context,
// then loads the file 20 times and reports how long the loads took. ZelImage_get is measured
// beside bare FreeImage (load, one texture upload, unload) on the same kind of context. The
// process's start and its context are not timed; the allocator's state is the fresh one.
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ZelBenchRun.h"
#include "framework/gl/ZelGlContext.h"
#include "library/ZelImageGet.h"

extern char **environ;

namespace {

constexpr int loadsPerProcess = 20;
constexpr unsigned width = 1920, height = 1080;

/// The folder of the image files, removed when the parent ends.
std::filesystem::path imageFolder;

/// The image files, written once per run of the parent.
const std::string &imagePath(bool png)
{
    static const std::vector<std::string> paths = [] {
        char pattern[] = "/tmp/zelbenchimagesXXXXXX";
        imageFolder = mkdtemp(pattern);
        FIBITMAP *bitmap = FreeImage_Allocate(int(width), int(height), 24);
        for (unsigned y = 0; y < height; ++y)
        {
            BYTE *row = FreeImage_GetScanLine(bitmap, int(y));
            for (unsigned x = 0; x < width; ++x)
            {
                // A smooth pattern with some fine detail, as a photographed test card has.
                double r = std::hypot(double(x) - width / 2.0, double(y) - height / 2.0);
                row[3 * x + FI_RGBA_RED] = BYTE(128 + 127 * std::sin(r / 40));
                row[3 * x + FI_RGBA_GREEN] = BYTE((x * 255) / width);
                row[3 * x + FI_RGBA_BLUE] = BYTE(((x ^ y) & 15) * 16);
            }
        }
        std::vector<std::string> written = {(imageFolder / "frame.jpg").string(), (imageFolder / "frame.png").string()};
        FreeImage_Save(FIF_JPEG, bitmap, written[0].c_str(), JPEG_QUALITYGOOD);
        FreeImage_Save(FIF_PNG, bitmap, written[1].c_str(), PNG_DEFAULT);
        FreeImage_Unload(bitmap);
        return written;
    }();
    return paths[png ? 1 : 0];
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The child's work: the loads, timed. Prints the seconds they took.
int runChild(const std::string &variant, const char *path)
{
    ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
    if (ZelGlContext_getPlatform() == ZelGlContext_PlatformAutomatic)
        return 2;
    ZelGlContext_perform([](ZelGlContext) { glFinish(); });  // the context exists before timing

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loadsPerProcess; ++i)
    {
        if (variant == "zel")
        {
            ZelImage image = ZelImage_get(path);
            if (!image)
                return 3;
            ZelImage_retain(image);
            ZelGlContext_perform([](ZelGlContext) { glFinish(); });
            ZelImage_release(image);
        }
        else
        {
            FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
            FIBITMAP *bitmap = FreeImage_Load(format, path, JPEG_EXIFROTATE);
            if (!bitmap)
                return 3;
            ZelGlContext_perform([bitmap](ZelGlContext) {
                GLuint texture = 0;
                glGenTextures(1, &texture);
                glBindTexture(GL_TEXTURE_2D, texture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, GLsizei(FreeImage_GetWidth(bitmap)),
                             GLsizei(FreeImage_GetHeight(bitmap)), 0, GL_BGR, GL_UNSIGNED_BYTE, FreeImage_GetBits(bitmap));
                glFinish();
                glBindTexture(GL_TEXTURE_2D, 0);
                glDeleteTextures(1, &texture);
            });
            FreeImage_Unload(bitmap);
        }
    }
    double seconds = secondsSince(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("%.9f %.6f\n", seconds, double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6);
    fflush(stdout);
    return 0;
}

/// Runs this program again as a child doing one variant's loads; its timed seconds and its
/// kernel seconds, or false.
bool runInFreshProcess(const char *variant, bool png, double &seconds, double &kernelSeconds)
{
    int output[2];
    if (pipe(output) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string path = imagePath(png);
    char *argv[] = {self.data(), const_cast<char *>("--child"), const_cast<char *>(variant), path.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return false;
    }
    char buffer[128] = {};
    size_t used = 0;
    for (ssize_t n; used < sizeof buffer - 1 && (n = read(output[0], buffer + used, sizeof buffer - 1 - used)) > 0;)
        used += size_t(n);
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && sscanf(buffer, "%lf %lf", &seconds, &kernelSeconds) == 2;
}

void measure(benchmark::State &state, const char *variant)
{
    bool png = state.range(0) != 0;
    double kernel = 0;
    for (auto _ : state)
    {
        double seconds = 0, kernelSeconds = 0;
        if (!runInFreshProcess(variant, png, seconds, kernelSeconds))
        {
            state.SkipWithError("the child process failed (no OpenGL context?)");
            return;
        }
        state.SetIterationTime(seconds / loadsPerProcess);
        kernel += kernelSeconds;
    }
    state.counters["kernel s/process"] = benchmark::Counter(kernel / double(state.iterations()));
}

}  // namespace

// Arg: 0 JPEG, 1 PNG. The time is per load.
static void ImageGetFreshProcess(benchmark::State &state)
{
    measure(state, "zel");
}
BENCHMARK(ImageGetFreshProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ZelBench::iterations(3));

static void BaselineFreeImageFreshProcess(benchmark::State &state)
{
    measure(state, "bare");
}
BENCHMARK(BaselineFreeImageFreshProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ZelBench::iterations(3));

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!imageFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(imageFolder, ignored);
    }
    return 0;
}

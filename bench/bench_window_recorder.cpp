// Recording 1920 × 1080 frames: shared surfaces handed to the window recorder (GPU copy,
// download, stamping, flip and YUV conversion, H.264 encoding and writing; the movie is finished
// inside the timing) beside the bare encoder on the same pixels (flip and YUV conversion, H.264
// encoding, no GL and no file). Both report frames per second. A third run paces frames at 60 Hz,
// as a window would hand them over, and reports how many the recorder had to drop and how long
// the drawing thread waited per frame. The GL work runs on the surfaceless platform, as the
// tests do. Run it under `taskset -c 0,1` to see a two-core machine.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelWindowRecorder.h"

namespace {

using ZelBench::haveContext;

constexpr int width = 1920, height = 1080, patterns = 8;

/// A test pattern (a grid over gradients) moved by `step`, BGRA, bottom row first.
std::vector<uint8_t> pattern(int step)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int u = x + 7 * step, v = y + 3 * step;
            bool line = u % 64 < 2 || v % 64 < 2;
            uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = line ? 255 : uint8_t(u / 8);
            p[1] = line ? 255 : uint8_t(v / 5);
            p[2] = line ? 255 : uint8_t((u + v) / 12);
            p[3] = 255;
        }
    return pixels;
}

/// Shared surfaces holding the patterns, made once.
struct Surfaces
{
    std::vector<ZelIoSurfaceHolder> holders;
    Surfaces()
    {
        for (int i = 0; i < patterns; ++i)
        {
            std::vector<uint8_t> pixels = pattern(i);
            ZelGlContext_perform([&](ZelGlContext context) {
                GLuint texture = 0;
                ZelIoSurfaceHolder holder = ZelIoSurfacePool_use(context, width, height, &texture);
                glBindTexture(GL_TEXTURE_RECTANGLE, texture);
                glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                                pixels.data());
                glBindTexture(GL_TEXTURE_RECTANGLE, 0);
                glFinish();
                holders.push_back(holder);
            });
        }
    }
    uint32_t id(int64_t frame) const { return ZelIoSurfacePool_getId(holders[size_t(frame % patterns)]); }
};

const Surfaces &surfaces()
{
    static Surfaces *s = new Surfaces;
    return *s;
}

std::string scratchMovie()
{
    return (std::filesystem::temp_directory_path() / ("bench-recorder-" + std::to_string(getpid()) + ".mov"))
        .string();
}

/// Finishes the recorder, waits for the movie and removes it from the videos folder.
void finishAndWait(ZelWindowRecorder recorder)
{
    std::promise<void> done;
    ZelWindowRecorder_finish(recorder, [&](const char *path) {
        if (path)
            std::filesystem::remove(path);
        done.set_value();
    });
    ZelRelease(recorder);
    done.get_future().wait();
}

/// Frames per iteration: a recording of two seconds at 60 frames a second.
constexpr int framesPerRecording = 120;

void BM_WindowRecorder_record1080p(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const Surfaces &s = surfaces();
    std::string videos = std::filesystem::temp_directory_path() / ("bench-videos-" + std::to_string(getpid()));
    setenv("XDG_VIDEOS_DIR", videos.c_str(), 1);
    ZelWindowRecorder_Options options;
    options.maximumWaitingFrames = 0;  // every frame encoded: the throughput
    for (auto _ : state)
    {
        ZelWindowRecorder recorder = ZelWindowRecorder_makeWithOptions(width, height, scratchMovie().c_str(), options);
        for (int i = 0; i < framesPerRecording; ++i)
            ZelWindowRecorder_saveImage(recorder, s.id(i));
        finishAndWait(recorder);
    }
    std::filesystem::remove_all(videos);
    state.SetItemsProcessed(state.iterations() * framesPerRecording);
}
BENCHMARK(BM_WindowRecorder_record1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowRecorder_bareEncoder1080p(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < patterns; ++i)
        pictures.push_back(pattern(i));
    const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = height;
    codec->time_base = {1, 60};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
    av_log_set_level(AV_LOG_ERROR);
    if (!encoder || avcodec_open2(codec, encoder, nullptr) < 0)
    {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    SwsContext *toYuv = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();
    int64_t pts = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < framesPerRecording; ++i)
        {
            const uint8_t *pixels = pictures[size_t(i % patterns)].data();
            const uint8_t *source[4] = {pixels + size_t(height - 1) * width * 4};
            int stride[4] = {-width * 4};
            av_frame_make_writable(frame);
            sws_scale(toYuv, source, stride, 0, height, frame->data, frame->linesize);
            frame->pts = pts++;
            avcodec_send_frame(codec, frame);
            while (avcodec_receive_packet(codec, packet) == 0)
                av_packet_unref(packet);
        }
    }
    state.SetItemsProcessed(state.iterations() * framesPerRecording);
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(toYuv);
    avcodec_free_context(&codec);
}
BENCHMARK(BM_WindowRecorder_bareEncoder1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Frames handed over at 60 Hz, as a window draws them, with the recorder's usual limit on
/// frames waiting for the encoder.
void BM_WindowRecorder_record1080pAt60Hz(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const Surfaces &s = surfaces();
    std::string videos = std::filesystem::temp_directory_path() / ("bench-videos-" + std::to_string(getpid()));
    setenv("XDG_VIDEOS_DIR", videos.c_str(), 1);
    double dropped = 0, offered = 0, waited = 0;
    for (auto _ : state)
    {
        ZelWindowRecorder recorder = ZelWindowRecorder_make(width, height, scratchMovie().c_str());
        ZelRetain(recorder);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerRecording; ++i)
        {
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(16667);
            ZelWindowRecorder_saveImage(recorder, s.id(i));
        }
        finishAndWait(recorder);
        ZelWindowRecorder_Statistics statistics = ZelWindowRecorder_getStatistics(recorder);
        ZelRelease(recorder);
        dropped += framesPerRecording - statistics.encodedFrames;
        offered += framesPerRecording;
        waited += statistics.totalSyncTime;
    }
    std::filesystem::remove_all(videos);
    state.counters["dropped_percent"] = 100 * dropped / offered;
    state.counters["drawing_wait_ms"] = 1000 * waited / offered;
    state.SetItemsProcessed(int64_t(offered - dropped));
}
BENCHMARK(BM_WindowRecorder_record1080pAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

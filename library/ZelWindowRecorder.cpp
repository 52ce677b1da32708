#include "library/ZelWindowRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/files/ZelLocalFile.h"
#include "platform/files/ZelRename.h"
#include "library/ZelImageCopy.h"
#include "library/ZelMovieLibraries.h"
#include "type/ZelImage.h"
#include "type/ZelUrl.h"

ZEL_MODULE(ZelWindowRecorder,
           "{\"title\":\"ZelWindowRecorder\",\"description\":\"Records a graphics window's frames into a QuickTime "
           "movie with H.264 video.\",\"dependencies\":[\"FFmpeg\",\"ZelImage\",\"ZelIoSurfacePool\"]}")

namespace {

/// FFmpeg, loaded by the first recorder made (none is made without it).
const ZelMovieLibraries &ffmpeg()
{
    return *ZelMovieLibraries_get();
}

/// Presentation times are counted in sixtieths of a second.
constexpr AVRational frameTimeBase = {1, 60};

/// The movie is cut into fragments of this many seconds, so that a recording cut short (the
/// process ends before finishing) keeps what was written up to the last fragment.
constexpr int64_t movieFragmentSeconds = 10;

std::string errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

std::string applicationName()
{
    std::string name;
    if (char *n = ZelApp_getName())
    {
        name = n;
        free(n);
    }
    return name.empty() ? "Movie" : name;
}

std::optional<std::string> environment(const char *name)
{
    const char *value = getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

/// A new empty file "<application name>-XXXXXX.mov" in the temporary folder; nothing (logged)
/// when none can be made.
std::optional<std::string> makeTemporaryMovieFile()
{
    std::string folder = environment("TMPDIR").value_or("/tmp");
    std::string path = folder + "/" + applicationName() + "-XXXXXX.mov";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    if (fd < 0)
    {
        ZelLogHere("Error: Couldn't make a temporary movie file in %s: %s", folder.c_str(), strerror(errno));
        return std::nullopt;
    }
    close(fd);
    return std::string(name.data());
}

/// The process's file-mode creation mask, read without changing it (umask(2) would, for a moment,
/// for every thread).
mode_t fileCreationMask()
{
    if (FILE *status = fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned mask = 0;
        while (fgets(line, sizeof line, status))
            if (sscanf(line, "Umask: %o", &mask) == 1)
            {
                fclose(status);
                return mode_t(mask);
            }
        fclose(status);
    }
    return 022;
}

bool isDirectory(const std::string &path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

/// Makes the folder and its missing parents.
bool makeFolder(const std::string &path)
{
    if (isDirectory(path))
        return true;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        std::string parent = path.substr(0, slash);
        if (!isDirectory(parent) && mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && isDirectory(path);
}

std::optional<std::string> videosFolder()
{
    if (std::optional<std::string> videos = environment("XDG_VIDEOS_DIR"))
        return videos;
    std::optional<std::string> home = environment("HOME");
    if (home && isDirectory(*home + "/Videos"))
        return *home + "/Videos";
    if (char *desktop = ZelUrl_getDesktopFolderPath())
    {
        std::string folder = desktop;
        free(desktop);
        return folder;
    }
    if (home)
        return *home + "/Videos";
    return std::nullopt;
}

/// Renames `from` to the first free name of "<base>.mov", "<base> 2.mov", ... in `folder`, never
/// replacing a file. Answers the new path, or nothing with errno set.
std::optional<std::string> renameToFreeName(const std::string &from, const std::string &folder,
                                            const std::string &base)
{
    for (int n = 1; n < 100000; ++n)
    {
        std::string to = folder + "/" + base + (n > 1 ? " " + std::to_string(n) : "") + ".mov";
        if (ZelRename_withoutReplacing(from.c_str(), to.c_str()) == 0)
            return to;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

/// Copies the file into a new hidden file in `folder`; answers its path, or nothing with errno set.
std::optional<std::string> copyIntoFolder(const std::string &from, const std::string &folder)
{
    int in = ZelLocalFile_open(from.c_str(), ZelLocalFileKind::regularFile, nullptr, nullptr);
    if (in < 0)
        return std::nullopt;
    std::string path = folder + "/." + applicationName() + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int out = mkstemp(name.data());
    if (out < 0)
    {
        int e = errno;
        close(in);
        errno = e;
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            ssize_t put = write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += std::max<ssize_t>(put, 0);
        }
        if (!ok)
            break;
    }
    int e = errno;
    ok = ok && fsync(out) == 0;
    e = ok ? 0 : (e ? e : errno);
    close(in);
    if (close(out) != 0 && ok)
    {
        ok = false;
        e = errno;
    }
    if (!ok)
    {
        unlink(name.data());
        errno = e;
        return std::nullopt;
    }
    return std::string(name.data());
}

}  // namespace

struct _ZelWindowRecorder
{
    zel_dispatch_queue_t queue = nullptr;         ///< copies, downloads and stamps frames
    zel_dispatch_queue_t encoderQueue = nullptr;  ///< converts, encodes and writes them
    std::atomic<bool> stopping{false};
    std::atomic<bool> finishCalled{false};
    ZelWindowRecorder_Clock clock;
    int maximumWaitingFrames = 3;
    std::string moviePath;
    bool temporaryFile = false;

    // On the queue (and the set-up before the first frame).
    bool first = true;
    double startTime = 0;
    int64_t priorFrameTime = -1;  ///< in sixtieths of a second
    int originalWidth = 0, originalHeight = 0;
    int priorWidth = 0, priorHeight = 0;

    // Written on one queue each, read by the statistics.
    std::atomic<int32_t> frameCount{0};
    std::atomic<int32_t> droppedFrames{0};
    std::atomic<int32_t> encodedFrames{0};
    std::atomic<double> totalSyncTime{0};
    std::atomic<double> queueTime{0};
    std::atomic<double> encoderTime{0};
    std::atomic<int> waitingFrames{0};  ///< handed to the encoder and not yet encoded

    // On the encoder queue (and the set-up).
    int movieWidth = 0, movieHeight = 0;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *pixelBuffer = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *toYuv = nullptr;
    SwsContext *fit = nullptr;
    std::vector<uint8_t> canvas;  ///< a fitted frame, upright BGRA at the movie size
    bool headerWritten = false;
    bool trailerWritten = false;
    std::string writeFailure;  ///< why the first packet that could not be written was lost
};

namespace {

/// Writes every packet that the encoder has ready.
void writePackets(ZelWindowRecorder r)
{
    for (;;)
    {
        int result = ffmpeg().avcodec_receive_packet(r->codec, r->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
        {
            ZelLogHere("Error appending buffer: %s", errorText(result).c_str());
            return;
        }
        if (r->packet->duration <= 0)
            r->packet->duration = 1;
        ffmpeg().av_packet_rescale_ts(r->packet, r->codec->time_base, r->stream->time_base);
        r->packet->stream_index = r->stream->index;
        result = ffmpeg().av_interleaved_write_frame(r->format, r->packet);  // takes the packet's data
        if (result < 0)
        {
            ZelLogHere("Error appending buffer: %s", errorText(result).c_str());
            if (r->writeFailure.empty())
                r->writeFailure = errorText(result);
        }
    }
}

/// On the encoder queue: turns the downloaded frame (BGRA, bottom row first) upright into the
/// pixel buffer, fitting it into the movie when its size is another, and encodes it.
void encodeFrame(ZelWindowRecorder r, ZelImage image, const unsigned char *pixels, int64_t frameTime)
{
    double start = ZelLogGetElapsedTime();
    int width = int(image->pixelsWide), height = int(image->pixelsHigh);
    int result = ffmpeg().av_frame_make_writable(r->pixelBuffer);
    if (result < 0)
        ZelLogHere("Error: Couldn't get buffer from pool: %d", result);
    else
    {
        const uint8_t *source[4] = {};
        int sourceStride[4] = {};
        if ((width & ~1) == r->movieWidth && (height & ~1) == r->movieHeight)
        {
            // The same size: the bottom-left part of the movie's size, read from its top row
            // down (a negative stride turns it upright).
            source[0] = pixels + size_t(r->movieHeight - 1) * width * 4;
            sourceStride[0] = -width * 4;
        }
        else
        {
            double scale = std::min(double(r->movieWidth) / width, double(r->movieHeight) / height);
            int fitWidth = std::clamp(int(std::lround(width * scale)), 1, r->movieWidth);
            int fitHeight = std::clamp(int(std::lround(height * scale)), 1, r->movieHeight);
            r->fit = ffmpeg().sws_getCachedContext(r->fit, width, height, AV_PIX_FMT_BGRA, fitWidth, fitHeight,
                                                   AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!r->fit)
            {
                ZelLogHere("Error: Failed to resize image.");
                ZelImage_release(image);
                r->encoderTime.store(r->encoderTime.load() + ZelLogGetElapsedTime() - start);
                return;
            }
            size_t stride = size_t(r->movieWidth) * 4;
            r->canvas.assign(stride * r->movieHeight, 0);  // margins transparent black
            const uint8_t *flipped[4] = {pixels + size_t(height - 1) * width * 4};
            int flippedStride[4] = {-width * 4};
            uint8_t *target[4] = {r->canvas.data() + size_t((r->movieHeight - fitHeight) / 2) * stride +
                                  size_t((r->movieWidth - fitWidth) / 2) * 4};
            int targetStride[4] = {int(stride)};
            ffmpeg().sws_scale(r->fit, flipped, flippedStride, 0, height, target, targetStride);
            source[0] = r->canvas.data();
            sourceStride[0] = int(stride);
        }
        ffmpeg().sws_scale(r->toYuv, source, sourceStride, 0, r->movieHeight, r->pixelBuffer->data,
                           r->pixelBuffer->linesize);
        r->pixelBuffer->pts = frameTime;
        result = ffmpeg().avcodec_send_frame(r->codec, r->pixelBuffer);
        if (result < 0)
            ZelLogHere("Error appending buffer: %s", errorText(result).c_str());
        else
        {
            r->encodedFrames.fetch_add(1);
            writePackets(r);
        }
    }
    ZelImage_release(image);
    r->encoderTime.store(r->encoderTime.load() + ZelLogGetElapsedTime() - start);
}

/// On the queue: stamps the frame on the 1/60 s grid and hands it to the encoder (which then
/// owns the image's reference), or drops it.
void appendBuffer(ZelWindowRecorder r, ZelImage image, const unsigned char *pixels)
{
    double now = r->clock();
    int64_t frameTime;
    if (r->first)
    {
        frameTime = 0;
        r->first = false;
        r->startTime = r->clock();
    }
    else
        frameTime = int64_t((now - r->startTime) * 60);

    if (r->stopping.load())
    {
        ZelImage_release(image);
        return;
    }
    if (r->maximumWaitingFrames > 0 && r->waitingFrames.load() >= r->maximumWaitingFrames)
    {
        ZelLogHere("Warning: the video encoder isn't keeping up. Dropping this frame.");
        r->droppedFrames.fetch_add(1);
        ZelImage_release(image);
        return;
    }
    if (frameTime <= r->priorFrameTime)
        frameTime = r->priorFrameTime + 1;  // one sixtieth after the previous frame
    r->priorFrameTime = frameTime;

    r->waitingFrames.fetch_add(1);
    ZelRetain(r);
    zel_dispatch_async(r->encoderQueue, [r, image, pixels, frameTime] {
        encodeFrame(r, image, pixels, frameTime);
        r->waitingFrames.fetch_sub(1);
        ZelRelease(r);
    });
}

/// On the queue, after the caller has gone on: downloads the copy and stamps it.
void downloadFrame(ZelWindowRecorder r, ZelImage image)
{
    double start = ZelLogGetElapsedTime();
    const unsigned char *pixels = ZelImage_getBuffer(image, GL_BGRA);
    if (!pixels)
    {
        ZelLogHere("Error: Couldn't download image.");
        ZelImage_release(image);
        return;
    }
    appendBuffer(r, image, pixels);
    r->queueTime.store(r->queueTime.load() + ZelLogGetElapsedTime() - start);
    r->frameCount.fetch_add(1);
}

/// On the queue while the caller waits: copies the frame on the GPU and queues its download.
void copyFrame(ZelWindowRecorder r, ZelIoSurfaceRef surface, GLuint texture, int width, int height, double start)
{
    if (r->stopping.load())
        return;
    ZelImage copy = nullptr;
    bool wrapped = true;
    ZelGlContext_perform([&](ZelGlContext) {
        GLuint name = surface ? ZelIoSurface_getTexture(surface) : texture;  // waits for the surface's writer
        ZelImage wrapper = ZelImage_makeClientOwnedGlTextureRectangle(
            name, GL_RGBA8, uint64_t(width), uint64_t(height), ZelWindowRecorder_doNothingCallback, nullptr);
        if (!wrapper)
        {
            ZelLogHere("Error: Couldn't wrap texture %u in an image. Skipping frame.", name);
            wrapped = false;
            return;
        }
        ZelImage_retain(wrapper);
        copy = ZelImage_makeCopy(wrapper, false, 0, 0, false);
        ZelImage_retain(copy);
        ZelImage_release(wrapper);
        // The surface may go back to its pool as soon as this returns: the copy must have read it.
        glFinish();
    });
    if (!wrapped)
        return;
    if (!copy)
    {
        ZelLogHere("Error: Failed to copy image.");
        return;
    }
    ZelRetain(r);
    zel_dispatch_async(r->queue, [r, copy] {
        downloadFrame(r, copy);
        ZelRelease(r);
    });
    r->priorWidth = width;
    r->priorHeight = height;
    r->totalSyncTime.store(r->totalSyncTime.load() + ZelLogGetElapsedTime() - start);
}

void takeFrame(ZelWindowRecorder r, ZelIoSurfaceRef surface, GLuint texture, uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0 || width > UINT16_MAX || height > UINT16_MAX)
    {
        ZelLogHere("Error: Invalid viewport size %dx%d. Skipping frame.", int(width), int(height));
        return;
    }
    if (ZelGlContext_isPerforming())
    {
        // The queue's downloads perform too: waiting for them here would never end.
        ZelLogHere("Error: A frame was offered inside a GL perform block. Skipping frame.");
        return;
    }
    double start = ZelLogGetElapsedTime();
    if (r->stopping.load())
        return;
    zel_dispatch_sync(r->queue, [&] { copyFrame(r, surface, texture, int(width), int(height), start); });
}

/// Flushes the encoder and completes the file; answers why the file is not complete (a packet
/// that could not be written, the end that could not be), or "".
std::string finishMovie(ZelWindowRecorder r)
{
    if (!r->headerWritten || r->trailerWritten)
        return "";
    r->trailerWritten = true;
    int result = ffmpeg().avcodec_send_frame(r->codec, nullptr);
    if (result >= 0)
        writePackets(r);
    result = ffmpeg().av_write_trailer(r->format);
    int closed = ffmpeg().avio_closep(&r->format->pb);
    if (!r->writeFailure.empty())
        return r->writeFailure;
    if (result < 0)
        return errorText(result);
    if (closed < 0)
        return errorText(closed);
    return "";
}

void destroy(ZelWindowRecorder r)
{
    if (r->headerWritten && !r->trailerWritten)
        ZelLogHere("Warning: The recording at %s was not finished.", r->moviePath.c_str());
    if (r->format)
    {
        if (r->format->pb)
            ffmpeg().avio_closep(&r->format->pb);
        ffmpeg().avformat_free_context(r->format);
    }
    ffmpeg().avcodec_free_context(&r->codec);
    ffmpeg().av_frame_free(&r->pixelBuffer);
    ffmpeg().av_packet_free(&r->packet);
    ffmpeg().sws_freeContext(r->toYuv);
    ffmpeg().sws_freeContext(r->fit);
    if (r->queue)
        zel_dispatch_release(r->queue);
    if (r->encoderQueue)
        zel_dispatch_release(r->encoderQueue);
    delete r;
}

/// Sets up the encoder and the movie; logs and answers false on failure.
bool setUpMovie(ZelWindowRecorder r)
{
    auto inputFailed = [&](const std::string &why) {
        ZelLogHere("Error adding the video input: %s", why.c_str());
        return false;
    };
    int result = ffmpeg().avformat_alloc_output_context2(&r->format, nullptr, "mov", r->moviePath.c_str());
    if (result < 0 || !r->format)
        return inputFailed(errorText(result));
    const AVCodec *encoder = ffmpeg().avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return inputFailed("no H.264 encoder (libx264) is available");
    r->codec = ffmpeg().avcodec_alloc_context3(encoder);
    r->pixelBuffer = ffmpeg().av_frame_alloc();
    r->packet = ffmpeg().av_packet_alloc();
    if (!r->codec || !r->pixelBuffer || !r->packet)
        return inputFailed(errorText(AVERROR(ENOMEM)));
    r->codec->width = r->movieWidth;
    r->codec->height = r->movieHeight;
    r->codec->time_base = frameTimeBase;
    r->codec->pix_fmt = AV_PIX_FMT_YUV420P;
    r->codec->color_range = AVCOL_RANGE_MPEG;
    r->codec->colorspace = AVCOL_SPC_BT709;
    r->codec->color_primaries = AVCOL_PRI_BT709;
    r->codec->color_trc = AVCOL_TRC_BT709;
    if (r->format->oformat->flags & AVFMT_GLOBALHEADER)
        r->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Frames come in real time: x264's fastest preset, with no frames held back, so the encoder
    // keeps up with the window where it can. Quality is x264's default (CRF 23).
    r->codec->thread_count = 0;  // as many as the machine has
    ffmpeg().av_opt_set(r->codec->priv_data, "preset", "ultrafast", 0);
    ffmpeg().av_opt_set(r->codec->priv_data, "tune", "zerolatency", 0);
    if (r->movieWidth <= 0 || r->movieHeight <= 0)
        return inputFailed("the size " + std::to_string(r->movieWidth) + "x" + std::to_string(r->movieHeight) +
                           " is too small for a movie");
    result = ffmpeg().avcodec_open2(r->codec, encoder, nullptr);
    if (result < 0)
        return inputFailed(errorText(result));
    r->stream = ffmpeg().avformat_new_stream(r->format, nullptr);
    if (!r->stream)
        return inputFailed(errorText(AVERROR(ENOMEM)));
    r->stream->time_base = frameTimeBase;
    result = ffmpeg().avcodec_parameters_from_context(r->stream->codecpar, r->codec);
    if (result < 0)
        return inputFailed(errorText(result));

    r->pixelBuffer->format = AV_PIX_FMT_YUV420P;
    r->pixelBuffer->width = r->movieWidth;
    r->pixelBuffer->height = r->movieHeight;
    result = ffmpeg().av_frame_get_buffer(r->pixelBuffer, 0);
    if (result < 0)
        return inputFailed(errorText(result));
    r->toYuv = ffmpeg().sws_getContext(r->movieWidth, r->movieHeight, AV_PIX_FMT_BGRA, r->movieWidth,
                                       r->movieHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!r->toYuv)
        return inputFailed("no BGRA to YUV conversion");
    const int *bt709 = ffmpeg().sws_getCoefficients(SWS_CS_ITU709);
    ffmpeg().sws_setColorspaceDetails(r->toYuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    result = ffmpeg().avio_open(&r->format->pb, r->moviePath.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
    {
        ZelLogHere("Error starting writing: %s (%s)", errorText(result).c_str(), r->moviePath.c_str());
        return false;
    }
    AVDictionary *options = nullptr;
    ffmpeg().av_dict_set_int(&options, "frag_duration", movieFragmentSeconds * 1000000, 0);
    ffmpeg().av_dict_set_int(&options, "video_track_timescale", frameTimeBase.den, 0);
    result = ffmpeg().avformat_write_header(r->format, &options);
    ffmpeg().av_dict_free(&options);
    if (result < 0)
    {
        ZelLogHere("Error starting writing: %s (%s)", errorText(result).c_str(), r->moviePath.c_str());
        return false;
    }
    r->headerWritten = true;
    return true;
}

}  // namespace

void ZelWindowRecorder_doNothingCallback(ZelGlTextureRecord *, void *)
{
}

ZelWindowRecorder ZelWindowRecorder_make(uint64_t pixelsWide, uint64_t pixelsHigh, const char *moviePath)
{
    return ZelWindowRecorder_makeWithOptions(pixelsWide, pixelsHigh, moviePath, ZelWindowRecorder_Options());
}

ZelWindowRecorder ZelWindowRecorder_makeWithOptions(uint64_t pixelsWide, uint64_t pixelsHigh, const char *moviePath,
                                                    const ZelWindowRecorder_Options &options)
{
    if (!ZelMovieLibraries_get())
        return nullptr;
    static std::once_flag quietLibraries;
    std::call_once(quietLibraries, [] { ffmpeg().av_log_set_level(AV_LOG_ERROR); });

    auto *r = new _ZelWindowRecorder;
    r->clock = options.clock ? options.clock : ZelWindowRecorder_Clock(ZelLogGetTime);
    r->maximumWaitingFrames = std::max(options.maximumWaitingFrames, 0);
    r->originalWidth = r->priorWidth = int(std::min<uint64_t>(pixelsWide, INT32_MAX));
    r->originalHeight = r->priorHeight = int(std::min<uint64_t>(pixelsHigh, INT32_MAX));
    r->movieWidth = r->originalWidth & ~1;
    r->movieHeight = r->originalHeight & ~1;
    if (moviePath)
        r->moviePath = moviePath;
    else if (std::optional<std::string> path = makeTemporaryMovieFile())
    {
        r->moviePath = *path;
        r->temporaryFile = true;
    }
    else
    {
        delete r;
        return nullptr;
    }
    r->queue = zel_dispatch_queue_create("org.zel.ZelWindowRecorder", ZEL_DISPATCH_QUEUE_SERIAL);
    r->encoderQueue = zel_dispatch_queue_create("org.zel.ZelWindowRecorder.encoder", ZEL_DISPATCH_QUEUE_SERIAL);
    if (!setUpMovie(r))
    {
        if (r->temporaryFile)
            unlink(r->moviePath.c_str());
        destroy(r);
        return nullptr;
    }
    ZelRegister(r, destroy, "ZelWindowRecorder");
    ZelRetain(r);
    return r;
}

const char *ZelWindowRecorder_getMoviePath(ZelWindowRecorder recorder)
{
    return recorder ? recorder->moviePath.c_str() : nullptr;
}

void ZelWindowRecorder_saveImage(ZelWindowRecorder recorder, uint32_t surfaceId)
{
    if (!recorder)
        return;
    ZelIoSurfaceRef surface = surfaceId ? ZelIoSurface_lookup(surfaceId) : nullptr;
    if (!surface)
    {
        ZelLogHere("Error: NULL IOSurface. Skipping frame.");
        return;
    }
    takeFrame(recorder, surface, 0, ZelIoSurface_getWidth(surface), ZelIoSurface_getHeight(surface));
    ZelIoSurface_release(surface);
}

void ZelWindowRecorder_saveTexture(ZelWindowRecorder recorder, GLuint rectangleTexture, uint64_t pixelsWide,
                                   uint64_t pixelsHigh)
{
    if (recorder)
        takeFrame(recorder, nullptr, rectangleTexture, pixelsWide, pixelsHigh);
}

namespace {

void finish(ZelWindowRecorder recorder, ZelWindowRecorder_FinishBlock completion, bool toVideosFolder)
{
    if (!recorder || recorder->finishCalled.exchange(true))
        return;
    ZelWindowRecorder r = recorder;
    r->stopping.store(true);
    ZelRetain(r);
    zel_dispatch_async(r->queue, [r, completion = std::move(completion), toVideosFolder] {
        // Every frame queued before is done; wait for the encoder to take the last ones.
        std::string failure;
        zel_dispatch_sync(r->encoderQueue, [&] { failure = finishMovie(r); });
        if (!failure.empty())
            ZelLogHere("Error: %s", failure.c_str());
        double frames = r->frameCount.load();
        ZelLogHere("Average render-blocking record time per frame: %g", r->totalSyncTime.load() / frames);
        ZelLogHere("Average background      record time per frame: %g",
                   (r->queueTime.load() + r->encoderTime.load()) / frames);
        std::string path = r->moviePath;
        if (toVideosFolder)
            if (char *saved = ZelWindowRecorder_saveMovie(path.c_str()))
            {
                path = saved;
                free(saved);
            }
        // Said where the movie now is: what was written up to the failure plays, the rest is lost
        // (a full disk, a file-size limit).
        if (!failure.empty())
            ZelLogHere("Error: The movie at %s is incomplete: it couldn't be written whole (%s).", path.c_str(),
                       failure.c_str());
        ZelRelease(r);
        if (completion)
            completion(path.c_str());
    });
}

}  // namespace

void ZelWindowRecorder_finish(ZelWindowRecorder recorder, ZelWindowRecorder_FinishBlock completion)
{
    finish(recorder, std::move(completion), true);
}

void ZelWindowRecorder_finishInPlace(ZelWindowRecorder recorder, ZelWindowRecorder_FinishBlock completion)
{
    finish(recorder, std::move(completion), false);
}

ZelWindowRecorder_Statistics ZelWindowRecorder_getStatistics(ZelWindowRecorder recorder)
{
    if (!recorder)
        return {};
    return {recorder->frameCount.load(), recorder->droppedFrames.load(), recorder->encodedFrames.load(),
            recorder->totalSyncTime.load(), recorder->queueTime.load() + recorder->encoderTime.load()};
}

char *ZelWindowRecorder_saveMovie(const char *moviePath)
{
    if (!moviePath || !*moviePath)
        return nullptr;
    std::optional<std::string> folder = videosFolder();
    if (!folder)
    {
        ZelLogHere("Error: No folder for videos is known (neither XDG_VIDEOS_DIR nor HOME is set). The movie was "
                   "kept at %s.",
                   moviePath);
        return nullptr;
    }
    if (!makeFolder(*folder))
    {
        ZelLogHere("Error: Couldn't make the folder %s: %s. The movie was kept at %s.", folder->c_str(),
                   strerror(errno), moviePath);
        return nullptr;
    }
    std::string base = applicationName();
    std::optional<std::string> saved = renameToFreeName(moviePath, *folder, base);
    if (!saved && errno == EXDEV)
    {
        // Another file system: copy the movie there first, then give it its name.
        std::optional<std::string> copy = copyIntoFolder(moviePath, *folder);
        if (copy)
        {
            saved = renameToFreeName(*copy, *folder, base);
            int e = errno;
            if (saved)
                unlink(moviePath);
            else
                unlink(copy->c_str());
            errno = e;
        }
    }
    if (!saved)
    {
        ZelLogHere("Error: Couldn't move the movie to %s: %s. The movie was kept at %s.", folder->c_str(),
                   strerror(errno), moviePath);
        return nullptr;
    }
    // Temporary files are made readable by their owner alone; a saved movie gets the usual rights.
    chmod(saved->c_str(), 0666 & ~fileCreationMask());
    ZelLogHere("Saved the movie to %s.", saved->c_str());
    return strdup(saved->c_str());
}

char *ZelWindowRecorder_copyVideosFolder(void)
{
    std::optional<std::string> folder = videosFolder();
    return folder && isDirectory(*folder) ? strdup(folder->c_str()) : nullptr;
}

bool ZelWindowRecorder_moveMovie(const char *moviePath, const char *destination, std::string *failure)
{
    auto fail = [&](int error) {
        if (failure)
            *failure = strerror(error);
        return false;
    };
    if (!moviePath || !*moviePath || !destination || !*destination)
        return fail(EINVAL);
    std::string from = moviePath, to = destination;
    bool moved = ZelRename_withoutReplacing(from.c_str(), to.c_str()) == 0 ||
                 (errno == EEXIST && rename(from.c_str(), to.c_str()) == 0);
    if (!moved && errno == EXDEV)
    {
        // Another file system: a copy beside the destination first, which then takes its name.
        size_t slash = to.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        std::optional<std::string> copy = copyIntoFolder(from, folder);
        if (!copy)
            return fail(errno);
        if (ZelRename_withoutReplacing(copy->c_str(), to.c_str()) != 0 &&
            (errno != EEXIST || rename(copy->c_str(), to.c_str()) != 0))
        {
            int e = errno;
            unlink(copy->c_str());
            return fail(e);
        }
        unlink(from.c_str());
        moved = true;
    }
    if (!moved)
        return fail(errno);
    chmod(to.c_str(), 0666 & ~fileCreationMask());
    return true;
}

/*
 * Reads a movie file back for the recorder's tests: decode opens it with libavformat, decodes its
 * best video stream with libavcodec and converts each frame to packed RGB with libswscale. Movie
 * holds the stream's codec and size, plus one time and one pixel buffer per decoded frame, in
 * decode order; rgb looks up single pixels. A file that cannot be opened, or that has no video
 * stream, gives codec AV_CODEC_ID_NONE and no frames.
 */
#pragma once

// Movies read back with libavformat and libavcodec, for the recorder's tests.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

/// What a movie file holds, read back with libavformat and libavcodec.
struct Movie
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    std::vector<int64_t> times;                 ///< presentation times in sixtieths of a second
    std::vector<std::vector<uint8_t>> frames;  ///< decoded frames as RGB, top row first

    /// The decoded colour at (x, y), y from the top.
    std::vector<int> rgb(size_t frame, int x, int y) const
    {
        // Rows are packed at three bytes a pixel with no padding, so in a movie 4 pixels wide, (1,
        // 2) starts at byte (2 × 4 + 1) × 3 = 27.
        const uint8_t *p = frames[frame].data() + (size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

inline Movie decode(const std::string &path)
{
    Movie movie;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return movie;
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
    {
        avformat_close_input(&format);
        return movie;
    }
    AVStream *stream = format->streams[index];
    movie.codec = stream->codecpar->codec_id;
    movie.width = stream->codecpar->width;
    movie.height = stream->codecpar->height;
    const AVCodec *decoder = avcodec_find_decoder(movie.codec);
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    SwsContext *toRgb = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Takes every frame the decoder has ready; it runs after each packet because one packet may
    // give no frame or several.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0)
        {
            // A timestamp of 1500 in a 1/90000 time base becomes 1500 × 60 / 90000 = 1.
            movie.times.push_back(av_rescale_q(frame->best_effort_timestamp, stream->time_base, {1, 60}));
            toRgb = sws_getCachedContext(toRgb, frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                         nullptr);
            const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // The source is read as limited-range BT.709 (range 0) and the output is full-range
            // RGB (range 1), with brightness, contrast and saturation left neutral.
            sws_setColorspaceDetails(toRgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
            uint8_t *target[4] = {rgb.data()};
            int stride[4] = {frame->width * 3};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, target, stride);
            movie.frames.push_back(std::move(rgb));
        }
    };
    while (av_read_frame(format, packet) >= 0)
    {
        if (packet->stream_index == index)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        receive();
    }
    // A null packet makes the decoder drain, so the last receive gets the frames it still held.
    avcodec_send_packet(codec, nullptr);
    receive();
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return movie;
}

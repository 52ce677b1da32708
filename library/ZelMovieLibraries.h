/*
 * ZEL_MOVIE_FUNCTIONS is the single list of FFmpeg symbols. The struct expands it with
 * ZEL_SHARED_LIBRARY_POINTER into one function-pointer member per name. ZelMovieLibraries_get
 * expands the same list with ZEL_SHARED_LIBRARY_FIND to look each name up in the four libraries it
 * opens, then hands the filled table to callers. To use another FFmpeg function, add one F(name)
 * entry here; both the member and its lookup follow from it. The recorder then calls through the
 * table's members instead of the linked symbols, so no FFmpeg library is needed until the table is
 * first requested.
 */
#pragma once
// FFmpeg's functions as the window recorder calls them, loaded at the first recording rather
// than with the program: FFmpeg and the encoders it links bring some 50 shared libraries, whose
// loading would be paid by every start of the application, which seldom records.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/files/ZelSharedLibraries.h"

// An X-macro with nothing between entries, so each expansion supplies its own punctuation. The
// lookup expands it right after `return true`, so each found entry continues that one expression.
// Each name is used both as a member name and as the symbol searched for, so it must match an
// exported FFmpeg function.
#define ZEL_MOVIE_FUNCTIONS(F)                                                                                   \
    F(av_dict_free)                                                                                              \
    F(av_dict_set_int)                                                                                           \
    F(av_frame_alloc)                                                                                            \
    F(av_frame_free)                                                                                             \
    F(av_frame_get_buffer)                                                                                       \
    F(av_frame_make_writable)                                                                                    \
    F(av_interleaved_write_frame)                                                                                \
    F(av_log_set_level)                                                                                          \
    F(av_opt_set)                                                                                                \
    F(av_packet_alloc)                                                                                           \
    F(av_packet_free)                                                                                            \
    F(av_packet_rescale_ts)                                                                                      \
    F(av_strerror)                                                                                               \
    F(av_write_trailer)                                                                                          \
    F(avcodec_alloc_context3)                                                                                    \
    F(avcodec_find_encoder_by_name)                                                                              \
    F(avcodec_free_context)                                                                                      \
    F(avcodec_open2)                                                                                             \
    F(avcodec_parameters_from_context)                                                                           \
    F(avcodec_receive_packet)                                                                                    \
    F(avcodec_send_frame)                                                                                        \
    F(avformat_alloc_output_context2)                                                                            \
    F(avformat_free_context)                                                                                     \
    F(avformat_new_stream)                                                                                       \
    F(avformat_write_header)                                                                                     \
    F(avio_closep)                                                                                               \
    F(avio_open)                                                                                                 \
    F(sws_freeContext)                                                                                           \
    F(sws_getCachedContext)                                                                                      \
    F(sws_getCoefficients)                                                                                       \
    F(sws_getContext)                                                                                            \
    F(sws_scale)                                                                                                 \
    F(sws_setColorspaceDetails)

// One pointer member per entry of ZEL_MOVIE_FUNCTIONS, in list order, named like the function it
// holds, so calls read as table->av_frame_alloc(...).
struct ZelMovieLibraries
{
    ZEL_MOVIE_FUNCTIONS(ZEL_SHARED_LIBRARY_POINTER)
};

/// The functions, from the libraries of the FFmpeg version built against, loaded at the first
/// call and kept; NULL, and the reason logged, when a library or a function cannot be found.
const ZelMovieLibraries *ZelMovieLibraries_get(void);

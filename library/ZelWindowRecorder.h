#pragma once
// ZelWindowRecorder: writes what a graphics window shows into a QuickTime movie with H.264 video
// (FFmpeg: libavformat's "mov" muxer, libx264, libswscale).
//
// The window makes a recorder when the user starts recording, hands it every frame its layer
// has just drawn (on the drawing queue), and finishes it when the user stops:
//
//     ZelWindowRecorder recorder = ZelWindowRecorder_make(pixelsWide, pixelsHigh, NULL);  // NULL: a new temporary file
//     ...                                                                                // then, on the drawing queue:
//     ZelWindowRecorder_saveImage(recorder, ZelIoSurfacePool_getId(surface));             // per drawn frame
//     ...
//     ZelWindowRecorder_finish(recorder, [](const char *moviePath) { ... });  // the movie is complete, and saved
//     ZelRelease(recorder);
//
// A frame is copied on the GPU while the caller of `saveImage` waits; then, on the recorder's
// serial queue "org.zel.ZelWindowRecorder", the copy is downloaded, stamped on a grid of 1/60 s
// from the time since the first frame, and handed to the encoder, which turns it upright,
// converts it to YUV and encodes it on its own serial queue "org.zel.ZelWindowRecorder.encoder".
// When more frames wait for the encoder than it may keep, a new frame is dropped with a warning
// instead of holding up the drawing. At most one frame lies between the caller and the queue:
// the copy of a frame waits until the previous frame has been handed on.
//
// The movie keeps the window's size in pixels at the start, rounded down to even (H.264 4:2:0
// needs even sizes; the top row and right column of an odd size are left out). A frame of that
// size (or of a size that rounds to it) is taken as it is; a frame of another size is scaled
// uniformly to fit, centred, with black margins.
//
// Threads: `make` and `finish` anywhere (the window's main thread); `saveImage` on one thread at
// a time (the window's drawing queue), never inside a ZelGlContext_perform block (the queue's
// downloads perform while the caller waits for the queue). The owner keeps `saveImage` calls from overlapping its
// release of the recorder (clear the recorder on the drawing queue, synchronously, before
// finishing and releasing it): a call that starts after `finish` returns at once, but the
// recorder cannot guard against being freed under a call.
//
// Failures are logged and cost the frame alone; the recorder goes on with the next one.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/gl/ZelGlPool.h"

typedef struct _ZelWindowRecorder *ZelWindowRecorder;

/// The clock that stamps frames: seconds; only differences of two readings are used.
typedef std::function<double()> ZelWindowRecorder_Clock;

struct ZelWindowRecorder_Options
{
    /// Stamps the frames; empty: the log clock (ZelLogGetTime).
    ZelWindowRecorder_Clock clock;
    /// Frames that may wait for the encoder; a frame that finds this many waiting is dropped
    /// (logged). 0: no limit, every frame is encoded however long that takes.
    int maximumWaitingFrames = 3;
};

/// Starts a movie of the window's content size in pixels (`pixelsWide` × `pixelsHigh`, rounded
/// down to even) at `moviePath`, or, for NULL, in a new, uniquely named file in the temporary
/// folder ($TMPDIR, else /tmp): "<application name>-XXXXXX.mov". Answers the recorder with one
/// reference for the caller (ZelRelease when done with it, after `finish`), or NULL when the
/// movie cannot be set up (logged: "Error adding the video input: %s" or "Error starting
/// writing: %s"). Making takes no frame: the owner offers the picture on screen as the first
/// frame, from the queue that draws it.
ZelWindowRecorder ZelWindowRecorder_make(uint64_t pixelsWide, uint64_t pixelsHigh, const char *moviePath);
ZelWindowRecorder ZelWindowRecorder_makeWithOptions(uint64_t pixelsWide, uint64_t pixelsHigh, const char *moviePath,
                                                    const ZelWindowRecorder_Options &options);

/// Where the movie is being written (valid while the recorder lives).
const char *ZelWindowRecorder_getMoviePath(ZelWindowRecorder recorder);

/// Takes a frame from the shared surface with that id (the in-process surface registry of the GL
/// pool), as the window's layer has just drawn it; returns once the surface has been copied on
/// the GPU, after which the surface is no longer read. Id 0 or a surface that has gone: logged
/// "Error: NULL IOSurface. Skipping frame.".
void ZelWindowRecorder_saveImage(ZelWindowRecorder recorder, uint32_t surfaceId);

/// The same for a frame in a rectangle texture (GL_RGBA8) of the share group whose writer has
/// finished with it (or fenced its work). A zero size is logged "Error: Invalid viewport size
/// %dx%d. Skipping frame."; texture 0 "Error: Couldn't wrap texture 0 in an image. Skipping
/// frame.".
void ZelWindowRecorder_saveTexture(ZelWindowRecorder recorder, GLuint rectangleTexture, uint64_t pixelsWide,
                                   uint64_t pixelsHigh);

/// Called once with where the finished movie now is: in the videos folder, or still at its
/// temporary path when it could not be moved there (both logged).
typedef std::function<void(const char *moviePath)> ZelWindowRecorder_FinishBlock;

/// Stops taking frames, and on the recorder's queue, after the frames already taken: flushes the
/// encoder so every appended frame is in the file, completes the movie, logs the two averages
/// (render-blocking and background time per frame), moves the movie to the videos folder
/// (`ZelWindowRecorder_saveMovie`), says where it is when it could not be written whole ("Error:
/// The movie at %s is incomplete: it couldn't be written whole (%s).", with the system's reason,
/// such as a full disk) and calls `completion` (may be empty) on that queue. Returns
/// at once. The recorder holds itself until then, so the owner may release it right after this
/// call. Only the first call does anything.
void ZelWindowRecorder_finish(ZelWindowRecorder recorder, ZelWindowRecorder_FinishBlock completion);

/// The same, but the movie stays where it was written: `completion` gets that path.
void ZelWindowRecorder_finishInPlace(ZelWindowRecorder recorder, ZelWindowRecorder_FinishBlock completion);

/// What happened to the frames, for diagnosis; final once `finish`'s completion has been called.
struct ZelWindowRecorder_Statistics
{
    int32_t frameCount;       ///< frames downloaded and stamped
    int32_t droppedFrames;    ///< of those, dropped because the encoder was not keeping up
    int32_t encodedFrames;    ///< frames the encoder took
    double totalSyncTime;     ///< seconds the callers of `saveImage` waited
    double totalAsyncTime;    ///< seconds spent on the queues downloading, stamping and encoding
};
ZelWindowRecorder_Statistics ZelWindowRecorder_getStatistics(ZelWindowRecorder recorder);

/// Moves a finished movie into the user's videos folder (XDG_VIDEOS_DIR, else $HOME/Videos when it
/// exists, else the Desktop folder), made when missing, as "<application name>.mov", or
/// "<application name> 2.mov", " 3" and so on: an existing file is never replaced. Logs where the
/// movie went. Answers the new path, newly allocated (free it), or NULL when the movie stays
/// where it was (logged).
char *ZelWindowRecorder_saveMovie(const char *moviePath);

/// The videos folder that `saveMovie` uses, when it exists, newly allocated (free it); else NULL.
char *ZelWindowRecorder_copyVideosFolder(void);

/// Moves a finished movie to `destination` (a file path), replacing a file there; across file
/// systems through a copy that takes the destination's name only once complete. The moved movie
/// gets the usual rights. False when it could not be moved, with why in `failure` (may be
/// NULL); the movie then stays where it was.
bool ZelWindowRecorder_moveMovie(const char *moviePath, const char *destination, std::string *failure);

/// The free callback of the images that wrap a surface's texture: the texture belongs to the GL
/// pool, so nothing is done.
void ZelWindowRecorder_doNothingCallback(ZelGlTextureRecord *texture, void *context);

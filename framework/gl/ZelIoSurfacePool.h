#pragma once
// Shared surfaces: images that one context renders and another shows or reads, found again by an
// integer id. In this process a surface is an immutable RGBA8 rectangle texture of the share
// group plus a fence that orders the reader after the writer.
//
// Other processes of the same user find a surface by its id too: each surface has a POSIX
// shared-memory object, named by the user and the id and open to that user only (0600), holding a
// header (size, format, bytes per row, creator) and the pixels as BGRA bytes. The pixels are
// copied there when the surface is given back in quarantine (it then goes to a receiver, maybe in
// another process). A surface of another process is mapped at its lookup, checked against its
// header and the object's size, and shown through a texture of this process that is uploaded
// again at each use after a new copy was published. Its receiver's signal reaches the pool of the
// process that made it through the header.
//
// Ids are random positive 31-bit numbers, unique among the surfaces of the user that exist, so a
// lookup of an id whose surface has gone fails cleanly. A surface's object is removed when the
// surface leaves the pool, and all of the process's at a normal exit; objects a crashed process
// left are removed at the next start of any process of the user that uses surfaces, once their
// creator is gone.
//
// The pool hands a surface out (`use`), takes it back (`disuse`), and, when asked to quarantine
// it, keeps it away from later `use` calls until its receiver signals that it is done with it.
#include <cstdint>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"

typedef struct _ZelIoSurface *ZelIoSurfaceRef;
/// The pool's handle of a surface that was handed out.
typedef struct _ZelIoSurface *ZelIoSurfaceHolder;

// The pool.

/// A surface of that size, free and not in quarantine, or a new one; `outTexture` receives its
/// rectangle texture. Waits (on the GPU) for the last user's fence. NULL for a zero size.
ZelIoSurfaceHolder ZelIoSurfacePool_use(ZelGlContext context, uint16_t width, uint16_t height, GLuint *outTexture);

/// The surface's id (what other contexts look it up by); 0 for NULL.
uint32_t ZelIoSurfacePool_getId(ZelIoSurfaceHolder holder);
uint16_t ZelIoSurfacePool_getWidth(ZelIoSurfaceHolder holder);
uint16_t ZelIoSurfacePool_getHeight(ZelIoSurfaceHolder holder);
ZelIoSurfaceRef ZelIoSurfacePool_getIOSurfaceRef(ZelIoSurfaceHolder holder);
GLuint ZelIoSurfacePool_getTexture(ZelIoSurfaceHolder holder);

/// Gives the surface back. With a GL context current on this thread, a fence is set there so the
/// next user waits for the work already sent. With `quarantine` the surface is not handed out
/// again before `ZelIoSurfacePool_signal`.
void ZelIoSurfacePool_disuse(ZelIoSurfaceHolder holder, bool quarantine);

/// The receiver is done with the surface: it leaves quarantine.
void ZelIoSurfacePool_signal(ZelIoSurfaceRef surface);

// Surfaces, as a receiver sees them.

/// The surface with that id, with one reference that the caller gives back with
/// `ZelIoSurface_release`; NULL when no such surface exists.
ZelIoSurfaceRef ZelIoSurface_lookup(uint32_t id);
void ZelIoSurface_retain(ZelIoSurfaceRef surface);
void ZelIoSurface_release(ZelIoSurfaceRef surface);

uint32_t ZelIoSurface_getId(ZelIoSurfaceRef surface);
uint16_t ZelIoSurface_getWidth(ZelIoSurfaceRef surface);
uint16_t ZelIoSurface_getHeight(ZelIoSurfaceRef surface);

/// The surface's own texture (GL_TEXTURE_RECTANGLE, GL_RGBA8), valid on every context of the share
/// group, after waiting (on the GPU, in the current context) for the writer's fence. 0 for NULL.
GLuint ZelIoSurface_getTexture(ZelIoSurfaceRef surface);

/// Gives the texture bound to `target` on the active unit of the current context the surface's
/// size and a copy of its pixels (in place of binding it to the surface, which GL cannot do for a
/// name that is already bound). `internalFormat` is the storage to give it (GL_RGB drops alpha);
/// `format` and `type` are accepted for the platform's call shape. Answers ZelGlError_none, or
/// ZelGlError_badSurface for NULL, ZelGlError_badValue for a size other than the surface's or a
/// plane other than 0, ZelGlError_badContext when no context is current.
int ZelIoSurface_texImage2D(ZelGlContext context, GLenum target, GLenum internalFormat, int width, int height,
                            GLenum format, GLenum type, ZelIoSurfaceRef surface, unsigned int plane);

/// Used by the texture pool for kind 2: a new rectangle texture name that shows the surface's
/// storage (a texture view), after waiting for the writer's fence. 0 on failure.
GLuint ZelIoSurface_makeTextureView(ZelIoSurfaceRef surface);

#pragma once
// Pools of GL objects shared by the whole process: textures by allocation kind, target, internal
// format and size; buffers by kind and size; shared surfaces (ZelIoSurfacePool.h); compiled
// shaders and linked programs (ZelGlShaderCache.h). The facts about pixel formats and the GL
// constant names are in ZelGlFormat.h.
//
// `use` calls run inside a perform block, on the context handed to it. Retain and release may be
// called anywhere: GL work they cause (deleting a texture) runs at once when this thread performs
// or the perform lock is free, and otherwise at the start of the next perform block.
//
// A texture made by the pool keeps the size it was made with: whatever size a release names, the
// texture goes back under its real size, so a later request of another size never gets it.
#include <cstdint>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlFormat.h"

typedef struct _ZelIoSurface *ZelIoSurfaceRef;

/// Texture allocation kinds.
enum
{
    ZelGlTexture_kindNameOnly = 0,   ///< a bare name; the caller specifies the storage
    ZelGlTexture_kindAllocated = 1,  ///< storage of the given target, internal format and size
    ZelGlTexture_kindIoSurface = 2,  ///< a rectangle texture showing a shared surface
};

/// Buffer kinds.
enum
{
    ZelGlBuffer_kindVertexArray = 0,  ///< GL_ARRAY_BUFFER data
    ZelGlBuffer_kindElement = 1,      ///< GL_ELEMENT_ARRAY_BUFFER data
};

/// What a texture's free callback is told. The fields are the leading fields of the image record,
/// in the same order and widths.
struct ZelGlTextureRecord
{
    uint32_t glTextureName;
    uint32_t glInternalFormat;
    uint64_t glTextureTarget;
    uint64_t pixelsWide;
    uint64_t pixelsHigh;
};

/// Called, in place of recycling, when the last reference to a texture goes.
typedef void (*ZelGlTexture_FreeCallback)(ZelGlTextureRecord *texture, void *context);

// Textures.

/// A texture of that kind, target, internal format and size, with no references yet (callers
/// retain it): a pooled one when there is one, else a new one. Kind 0 gives a new bare name;
/// kind 2 gives a rectangle texture over `ioSurface` (its size is the surface's). The texture's
/// filters are linear and it clamps to its edges. 0 when none could be made (a zero or too large
/// size, an unknown target, kind 2 without a surface).
GLuint ZelGlTexturePool_use(ZelGlContext context, int allocationKind, GLenum target, GLenum internalFormat,
                            uint16_t width, uint16_t height, GLenum format, ZelIoSurfaceRef ioSurface);

/// One reference more. A callback, when given, is called instead of recycling at the last release.
void ZelGlTexture_retain(GLuint name, ZelGlTexture_FreeCallback callback, void *callbackContext);

/// One reference less; at zero the texture goes to its callback or back to the pool (under its real
/// kind, target, internal format and size when the pool made it).
void ZelGlTexture_release(int allocationKind, GLenum target, GLenum internalFormat, uint16_t width, uint16_t height,
                          GLuint name);

/// Gives an unreferenced texture back to the pool (kind 2: deletes it).
void ZelGlTexturePool_disuse(int allocationKind, GLenum target, GLenum internalFormat, uint16_t width, uint16_t height,
                             GLuint name);

/// The size a texture of the pool really has. False for a texture the pool does not know the
/// storage of.
bool ZelGlTexture_getSize(GLuint name, uint16_t *width, uint16_t *height);

/// Reads level 0 of a texture (any target) into `buffer` as `format` and `type`, rows packed with the
/// current GL_PACK_ALIGNMENT. Never writes past `bufferSize` bytes: when the texture's real size
/// needs more (a record that claims a smaller size than the texture has), nothing is read and the
/// answer is false. Runs on the current context.
bool ZelGlTexture_read(GLuint name, GLenum format, GLenum type, uint64_t bufferSize, void *buffer);

/// How many textures are waiting in the pool (for tests and diagnosis).
uint64_t ZelGlTexturePool_getFreeCount(void);

/// The graphics memory one render may use, or 0 when the driver does not tell.
uint64_t ZelGlTexture_getMaximumTextureBytes(ZelGlContext context);

// Buffers.

/// A buffer of that kind and size (0 bytes allowed), with no references yet: a pooled one when
/// there is one, else a new one. 0 when none could be made.
GLuint ZelGlPool_use(ZelGlContext context, int bufferKind, uint64_t size);

/// One reference more (the call site serves diagnosis).
void ZelGlPool_retainF(GLuint name, const char *file, unsigned int line, const char *func);

/// One reference less; at zero the buffer goes back to the pool under its real kind and size.
void ZelGlPool_releaseF(int bufferKind, uint64_t size, GLuint name, const char *file, unsigned int line,
                        const char *func);

#define ZelGlPool_retain(name) ZelGlPool_retainF((name), __FILE__, __LINE__, __func__)
#define ZelGlPool_release(kind, size, name) ZelGlPool_releaseF((kind), (size), (name), __FILE__, __LINE__, __func__)

// Bookkeeping.

void ZelGlPool_logVRAMAllocated(uint64_t bytes);
void ZelGlPool_logVRAMFreed(uint64_t bytes);
/// Bytes counted as allocated and not yet freed.
int64_t ZelGlPool_getVRAMAllocated(void);

#include "framework/gl/ZelGlShaderCache.h"
#include "framework/gl/ZelIoSurfacePool.h"

#pragma once
// Diagnostic texts for GL set-up: pixel-format attribute names, a logged comparison of two pixel
// formats, and the GPU family of a renderer id.
#include "framework/gl/ZelGlContext.h"

/// The attribute's enumerator name ("kCGLPFADepthSize"), or "unknown (%d)". The caller frees it.
char *ZelCglPixelFormat_getAttributeText(int attribute);

/// Logs "CGLPixelFormat differences:" and then each attribute whose value differs between the two
/// formats (or that cannot be read), or "\t(none)".
void ZelCglPixelFormat_logDiff(ZelGlPixelFormat a, ZelGlPixelFormat b);

/// The GPU family of a renderer id, or "unknown (0x%x)" with the masked id. The caller frees it.
char *ZelCglRenderer_getText(int rendererId);

#pragma once
// Resizing images to a pixel size by one of four sizing modes, drawn through a small shader by the
// image renderer.
//
//     ZelImageResize resize = ZelImageResize_make();
//     ZelRetain(resize);
//     ZelImage thumbnail = ZelImageResize_resize(image, resize, ZelImageResize_Fit, 320, 180);
//     ZelRelease(resize);
//
// A resize object keeps the uniforms of the call in progress in its shaders: one object serves
// one call at a time.
#include <cstdint>

#include "floor/heap/ZelHeap.h"
#include "type/ZelImage.h"

/// The resize shaders for 2D and rectangle images; a heap value.
typedef struct _ZelImageResize *ZelImageResize;

/// Sizing modes.
enum ZelImageResize_SizingMode : int64_t
{
    ZelImageResize_Stretch = 0,       ///< to width × height, whatever the aspect ratio
    ZelImageResize_Fit = 1,           ///< inside width × height, transparent bars beside or above and below
    ZelImageResize_Fill = 2,          ///< covering width × height, the overflow cropped
    ZelImageResize_Proportional = 3,  ///< shrunk to fit inside width × height, never enlarged
};

/// A new resize object (no reference yet).
ZelImageResize ZelImageResize_make(void);

/// A new image at the image's colour depth: `width` × `height` (stretch, fit, fill; any other
/// mode stretches), or for proportional the image's size shrunk, keeping its aspect ratio, until
/// it fits (each side at least 1). NULL for a NULL image or resize object, a size of 0 or less,
/// or an image of another texture target than 2D or rectangle (logged).
ZelImage ZelImageResize_resize(ZelImage image, ZelImageResize resize, int64_t sizingMode, int64_t width,
                               int64_t height);

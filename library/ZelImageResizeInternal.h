#pragma once
// Inside the resize module: the record behind ZelImageResize. Only the module (and its tests and
// benchmarks) include this.
#include "library/ZelImageResize.h"
#include "type/ZelShader.h"

struct _ZelImageResize
{
    ZelShader shader2D;    ///< "Resize Image Shader", for GL_TEXTURE_2D images: one reference held
    ZelShader shaderRect;  ///< "Resize Image Shader (Rect)", for GL_TEXTURE_RECTANGLE images
};

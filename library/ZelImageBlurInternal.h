#pragma once
// Inside the blur module: the record behind ZelImageBlur. Only the module (and its tests and
// benchmarks) include this.
#include "library/ZelImageBlur.h"
#include "type/ZelShader.h"

struct _ZelImageBlur
{
    ZelShader blurShader;      ///< "Blur Shader": one reference held
    ZelShader discBlurShader;  ///< "Disc Blur Shader": one reference held
};

#pragma once
// Inside the shader module: what its sources share and nothing else includes.
#include "framework/gl/ZelGl.h"

/// Records `program` as the program in use on the context. Answers whether it already was, so
/// that the caller can skip the switch.
bool ZelShaderContext_setCurrentProgram(ZelGlContext context, GLuint program);

#pragma once
// The GLSL texts of the ready-made shaders, and their makers.
#include "type/ZelShader.h"

/// Vertex stage for points and lines: world-space position, normal, texture coordinate and colour
/// handed to a geometry stage.
extern const char *const ZelShaderShaders_worldSpaceGeometryVertexSource;
/// Geometry stages that turn each point, or each line, into two triangles.
extern const char *const ZelShaderShaders_pointGeometrySource;
extern const char *const ZelShaderShaders_lineGeometrySource;
/// The checkerboard, for triangles and for points and lines.
extern const char *const ZelShaderShaders_checkerboardFragmentSource;
extern const char *const ZelShaderShaders_checkerboardPointsLinesFragmentSource;

#include "type/ZelShaderShaders.h"

const char *const ZelShaderShaders_worldSpaceGeometryVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
    "attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute vec4 vertexColor; "
    "varying vec3 geometryPosition; varying vec3 geometryNormal; varying vec2 geometryTextureCoordinate; varying "
    "vec4 geometryVertexColor; void main() { geometryPosition = (cameraMatrixInverse * modelviewMatrix * "
    "vec4(position, 1.)).xyz; geometryNormal = (cameraMatrixInverse * modelviewMatrix * vec4(normal, 0.)).xyz; "
    "geometryTextureCoordinate = textureCoordinate; geometryVertexColor = hasVertexColors ? vertexColor : vec4(1.); "
    "gl_Position = ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); }";

const char *const ZelShaderShaders_pointGeometrySource = "#version 120\n\n#include \"trianglePoint.glsl\"";
const char *const ZelShaderShaders_lineGeometrySource = "#version 120\n\n#include \"triangleLine.glsl\"";

const char *const ZelShaderShaders_checkerboardFragmentSource =
    "#version 120\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "void main()\n"
    "{\n"
    "\tvec2 uv = fragmentTextureCoordinate;\n"
    "\tfloat facing = gl_FrontFacing ? 1. : .25;\n"
    "\tvec3 color0 = vec3(1. - uv.x, uv.y, 1.) * facing;\n"
    "\tvec3 color1 = vec3(.75 - uv.x, uv.y - .25, .75) * facing;\n"
    "\tfloat frequency = 8.;\n"
    "\tvec2 fw = fwidth(uv) * frequency;\n"
    "\tvec2 c = fract(uv * frequency);\n"
    "\tvec2 p = smoothstep(vec2(.5), fw + vec2(.5), c) + (1. - smoothstep(vec2(0.), fw, c));\n"
    "\tgl_FragColor = vec4(mix(color0, color1, p.x * p.y + (1. - p.x) * (1. - p.y)), 1.);\n"
    "}\n";

const char *const ZelShaderShaders_checkerboardPointsLinesFragmentSource =
    "#version 120\n"
    "varying vec3 fragmentPosition;\n"
    "varying vec3 fragmentNormal;\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "varying vec4 fragmentVertexColor;\n"
    "void main()\n"
    "{\n"
    "\tvec2 uv = fragmentTextureCoordinate;\n"
    "\tvec3 color0 = vec3(1. - uv.x, uv.y, 1.);\n"
    "\tvec3 color1 = vec3(.75 - uv.x, uv.y - .25, .75);\n"
    "\tfloat frequency = 8.;\n"
    "\tvec2 fw = fwidth(uv) * frequency;\n"
    "\tvec2 c = fract(uv * frequency);\n"
    "\tvec2 p = smoothstep(vec2(.5), fw + vec2(.5), c) + (1. - smoothstep(vec2(0.), fw, c + .00001));\n"
    "\tgl_FragColor = vec4(mix(color0, color1, p.x * p.y + (1. - p.x) * (1. - p.y)), 1.);\n"
    "}\n";

ZelShader ZelShader_makeDefaultShaderInternal(void)
{
    ZelShader shader = ZelShader_make("Default Shader (Checkerboard)");
    for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_Points, ZelMesh_IndividualLines})
    {
        ZelShader_addSource(shader, method, ZelShaderShaders_worldSpaceGeometryVertexSource,
                            method == ZelMesh_Points ? ZelShaderShaders_pointGeometrySource
                                                     : ZelShaderShaders_lineGeometrySource,
                            ZelShaderShaders_checkerboardPointsLinesFragmentSource);
        ZelShader_setExpectedOutputPrimitiveCount(shader, method, 2);
    }
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        ZelShaderShaders_checkerboardFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

/*
 * Tests the shader and program caches: ZelGlShader_use compiles a GLSL text, ZelGlProgram_use
 * links shader names, and asking again with the same source or the same shader set returns the
 * same GL name. Texts carry #include lines that are expanded from an include folder, and compile
 * problems are gathered in ZelShaderIssues with the line number of the text as written, not of its
 * expansion. Geometry texts written in the extension form are rewritten so that they link, and one
 * test draws a point with such a program to check the square it emits. A last check expands a
 * ZelShaderFile and reads its sources back.
 */
#include <string>
#include <vector>

#include "GlTest.h"

using GlShaderCache = GlTest;

namespace {

// Texts in the form the shader module writes them: GLSL 1.20, include lines in front of the body.
const char *const plainVertex =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; attribute vec3 position; "
    "attribute vec2 textureCoordinate; varying vec2 fragmentTextureCoordinate; void main() { "
    "fragmentTextureCoordinate = textureCoordinate; gl_Position = ZelGlsl_projectPosition(modelviewMatrix * "
    "vec4(position, 1.)); }";

// Vertex text for lit meshes that writes the fragment varyings directly, with white as the vertex
// colour when hasVertexColors is false.
const char *const litColorVertex =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool "
    "hasVertexColors; attribute vec3 position; attribute vec3 normal; attribute vec4 vertexColor; varying vec3 "
    "fragmentPosition; varying vec3 fragmentNormal; varying vec2 fragmentTextureCoordinate; varying vec4 "
    "fragmentVertexColor; void main() { fragmentTextureCoordinate; fragmentPosition = (modelviewMatrix * "
    "vec4(position, 1.)).xyz; fragmentNormal = (modelviewMatrix * vec4(normal, 0.)).xyz; fragmentVertexColor = "
    "hasVertexColors ? vertexColor : vec4(1.); gl_Position = ZelGlsl_projectPosition(fragmentPosition); }";

// Vertex text meant to feed a geometry stage: it writes geometry-prefixed varyings in world space
// using cameraMatrixInverse, which the text itself never declares, so that uniform has to come
// from the included projection code.
const char *const worldSpaceGeometryVertex =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool "
    "hasVertexColors; attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute "
    "vec4 vertexColor; varying vec3 geometryPosition; varying vec3 geometryNormal; varying vec2 "
    "geometryTextureCoordinate; varying vec4 geometryVertexColor; void main() { geometryPosition = "
    "(cameraMatrixInverse * modelviewMatrix * vec4(position, 1.)).xyz; geometryNormal = (cameraMatrixInverse * "
    "modelviewMatrix * vec4(normal, 0.)).xyz; geometryTextureCoordinate = textureCoordinate; geometryVertexColor = "
    "hasVertexColors ? vertexColor : vec4(1.); gl_Position = ZelGlsl_projectPosition(modelviewMatrix * "
    "vec4(position, 1.)); }";

// Fragment text for the point, line and line-strip cases: the output colour is the color uniform
// times the vertex colour.
const char *const unlitColorPointsFragment =
    "#version 120\nuniform vec4 color; varying vec3 fragmentPosition; varying vec3 fragmentNormal; varying vec2 "
    "fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { fragmentPosition; fragmentNormal; "
    "fragmentTextureCoordinate; gl_FragColor = color * fragmentVertexColor; }";

// Geometry text in the extension form (varying in/out, gl_PositionIn) over triangles of three
// vertices: it computes one tangent frame per triangle with the included helper and emits each
// vertex with a plane-to-world matrix built from that frame.
const char *const tangentGeometry =
    "#version 120\n\n#include \"ZelGlslTangent.glsl\" uniform mat4 modelviewMatrix; varying in vec3 "
    "geometryPosition[3]; varying in vec3 geometryNormal[3]; varying in vec2 geometryTextureCoordinate[3]; varying "
    "in vec4 geometryVertexColor[3]; varying out vec3 fragmentPosition; varying out vec2 fragmentTextureCoordinate; "
    "varying out vec4 fragmentVertexColor; varying out mat3 vertexPlaneToWorld; void main() { ZelGlslTangent_In t; "
    "for (int i = 0; i < 3; ++i) { t.position[i] = geometryPosition[i]; t.normal[i] = geometryNormal[i]; "
    "t.textureCoordinate[i] = geometryTextureCoordinate[i]; } ZelGlslTangent_Out o = ZelGlsl_calculateTangent(t); "
    "for (int i = 0; i < 3; ++i) { gl_Position = gl_PositionIn[i]; fragmentPosition = geometryPosition[i]; "
    "fragmentTextureCoordinate = geometryTextureCoordinate[i]; fragmentVertexColor = geometryVertexColor[i]; "
    "vertexPlaneToWorld = mat3(normalize(vec3(modelviewMatrix * vec4(o.tangent, 0.))), "
    "normalize(vec3(modelviewMatrix * -vec4(o.bitangent, 0.))), normalize(vec3(modelviewMatrix * "
    "vec4(geometryNormal[i], 0.)))); EmitVertex(); } EndPrimitive(); }";

// Colours each fragment by the vertex colour times the first column of the plane-to-world matrix,
// which is the tangent.
const char *const tangentFragment =
    "#version 120\nvarying vec3 fragmentPosition; varying vec2 fragmentTextureCoordinate; varying vec4 "
    "fragmentVertexColor; varying mat3 vertexPlaneToWorld; void main() { gl_FragColor = fragmentVertexColor * "
    "vec4(vertexPlaneToWorld[0], 1.); }";

// Holds the three shader names and the linked program; geometry stays 0 when there is no geometry
// text, and program stays {0, nullptr} when any stage fails to compile.
struct Program
{
    GLuint vertex = 0, geometry = 0, fragment = 0;
    ZelGlProgram program{0, nullptr};
};

// Compiles each given stage into one shared issues list and links only when the vertex and
// fragment stages compiled, and the geometry stage too if one was given; a failure therefore shows
// both in issues and as program name 0. method and outputPrimitives are passed to the link
// unchanged.
Program build(ZelGlContext c, const char *vertex, const char *geometry, const char *fragment, int method,
              unsigned outputPrimitives, ZelShaderIssues &issues)
{
    Program p;
    p.vertex = ZelGlShader_use(c, GL_VERTEX_SHADER, vertex, &issues);
    if (geometry)
        p.geometry = ZelGlShader_use(c, GL_GEOMETRY_SHADER, geometry, &issues);
    p.fragment = ZelGlShader_use(c, GL_FRAGMENT_SHADER, fragment, &issues);
    if (p.vertex && p.fragment && (!geometry || p.geometry))
        p.program = ZelGlProgram_use(c, "test", p.vertex, p.geometry, p.fragment, method, outputPrimitives, &issues);
    return p;
}

}  // namespace

TEST_F(GlShaderCache, RectangleSamplerFragmentCompilesAsWrittenAndIsCachedBySource)
{
    const char *fragment =
        "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; "
        "uniform float alpha; varying vec2 fragmentTextureCoordinate; void main() { vec4 color = "
        "ZelGlsl_sampleRect(texture, fragmentTextureCoordinate*textureSize); color *= alpha; "
        "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";
    ZelGlContext_perform([&](ZelGlContext c) {
        ZelShaderIssues issues;
        // No geometry stage here, so method 0 and one output primitive.
        Program p = build(c, plainVertex, nullptr, fragment, 0, 1, issues);
        EXPECT_TRUE(issues.isEmpty()) << issues.text();
        ASSERT_NE(p.program.programName, 0u);
        // The same fragment text, with no issues list, returns the cached shader; linking the same
        // shaders under another label returns the same program.
        EXPECT_EQ(ZelGlShader_use(c, GL_FRAGMENT_SHADER, fragment, nullptr), p.fragment);
        EXPECT_EQ(ZelGlProgram_use(c, "again", p.vertex, 0, p.fragment, 0, 1, nullptr).programName,
                  p.program.programName);

        // Repeated lookups of one uniform give the same location. useFisheyeProjection is found
        // although neither text names it, so it comes from the included code; a name that exists
        // nowhere gives -1.
        GLint alpha = ZelGlProgram_getUniformLocation(p.program, "alpha");
        EXPECT_GE(alpha, 0);
        EXPECT_EQ(ZelGlProgram_getUniformLocation(p.program, "alpha"), alpha);
        EXPECT_GE(ZelGlProgram_getUniformLocation(p.program, "useFisheyeProjection"), 0);
        EXPECT_EQ(ZelGlProgram_getUniformLocation(p.program, "noSuchUniform"), -1);
    });
}

// Mesa has no GL_EXT_geometry_shader4: such texts are rewritten to GLSL 1.50 with the layout
// that the element assembly method and the output primitive count give.
TEST_F(GlShaderCache, ExtensionGeometryTextsLinkAfterRewriting)
{
    struct Case
    {
        const char *what, *geometry, *fragment;
        int method;
        unsigned outputPrimitives;
    } cases[] = {
        {"points", "#version 120\n\n#include \"trianglePoint.glsl\"", unlitColorPointsFragment, 5, 2},
        {"lines", "#version 120\n\n#include \"triangleLine.glsl\"", unlitColorPointsFragment, 3, 2},
        {"line strip", "#version 120\n\n#include \"triangleLine.glsl\"", unlitColorPointsFragment, 4, 2},
        {"tangents", tangentGeometry, tangentFragment, 0, 1},
    };
    ZelGlContext_perform([&](ZelGlContext c) {
        // Every case uses the world-space vertex text and passes its own method and output
        // primitive count to the link; each must compile and link without issues.
        for (const Case &k : cases)
        {
            SCOPED_TRACE(k.what);
            ZelShaderIssues issues;
            Program p = build(c, worldSpaceGeometryVertex, k.geometry, k.fragment, k.method, k.outputPrimitives, issues);
            EXPECT_TRUE(issues.isEmpty()) << issues.text();
            EXPECT_NE(p.program.programName, 0u);
        }
    });
}

TEST_F(GlShaderCache, RewrittenPointGeometryDrawsASquarePerPoint)
{
    ZelGlContext_perform([&](ZelGlContext c) {
        ZelShaderIssues issues;
        Program p = build(c, worldSpaceGeometryVertex, "#version 120\n\n#include \"trianglePoint.glsl\"",
                          unlitColorPointsFragment, 5, 2, issues);
        // The texts are printed if the link failed.
        ASSERT_NE(p.program.programName, 0u) << issues.text();

        // A pooled 16x16 RGBA texture is the render target, cleared to transparent black first.
        GLuint target = ZelGlTexturePool_use(c, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 16, 16, GL_BGRA,
                                             nullptr);
        GLuint framebuffer = 0, vertexArray = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, 16, 16);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);

        // A 12-byte vertex buffer holds one point: three floats at the origin. The retain gives
        // the reference that the release at the end drops.
        GLuint buffer = ZelGlPool_use(c, ZelGlBuffer_kindVertexArray, 12);
        ZelGlPool_retain(buffer);
        const float origin[3] = {0, 0, 0};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof origin, origin);
        GLint position = glGetAttribLocation(p.program.programName, "position");
        ASSERT_GE(position, 0);
        glEnableVertexAttribArray(GLuint(position));
        // Stride 12 is three floats, so each vertex reads only its position.
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 12, nullptr);

        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUseProgram(p.program.programName);
        // With all three matrices set to identity, the point stays at the centre of clip space; a
        // half size of 0.5 makes a square from -0.5 to 0.5, which on a 16-pixel target covers
        // pixels 4 to 11 in each direction.
        for (const char *matrix : {"projectionMatrix", "cameraMatrixInverse", "modelviewMatrix"})
            glUniformMatrix4fv(ZelGlProgram_getUniformLocation(p.program, matrix), 1, GL_FALSE, identity);
        glUniform1i(ZelGlProgram_getUniformLocation(p.program, "useFisheyeProjection"), 0);
        glUniform1f(ZelGlProgram_getUniformLocation(p.program, "primitiveHalfSize"), 0.5f);
        glUniform4f(ZelGlProgram_getUniformLocation(p.program, "color"), 0, 1, 0, 1);
        glDrawArrays(GL_POINTS, 0, 1);
        glUseProgram(0);

        std::vector<uint8_t> pixels(16 * 16 * 4);
        glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Reads the green byte of pixel (x, y); glReadPixels gives rows from the bottom up.
        auto green = [&](int x, int y) { return pixels[size_t((y * 16 + x) * 4 + 1)]; };
        EXPECT_EQ(green(8, 8), 255);   // inside the square from -0.5 to 0.5
        EXPECT_EQ(green(5, 10), 255);
        EXPECT_EQ(green(1, 1), 0);     // outside it
        EXPECT_EQ(green(14, 8), 0);

        // Everything is unbound before it is deleted, and then the buffer and the target texture
        // go back to their pools.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteVertexArrays(1, &vertexArray);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        ZelGlPool_release(ZelGlBuffer_kindVertexArray, 12, buffer);
        ZelGlTexture_retain(target, nullptr, nullptr);
        ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 16, 16, target);
    });
}

TEST_F(GlShaderCache, EveryIncludeFileCompilesWhereItsUsersPutIt)
{
    struct Case
    {
        const char *what, *vertex, *fragment;
    } cases[] = {
        {"alpha, random, hsl", plainVertex,
         "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"ZelGlslRandom.glsl\" \n#include "
         "\"ZelGlslHsl.glsl\" uniform sampler2D texture; uniform sampler2DRect rect; varying vec2 "
         "fragmentTextureCoordinate; void main() { vec4 c = ZelGlsl_sample(texture, fragmentTextureCoordinate) + "
         "ZelGlsl_sampleRect(rect, fragmentTextureCoordinate); ZelGlsl_discardInvisible(c.a); c.rgb += "
         "ZelGlsl_random2D3D(fragmentTextureCoordinate) + vec3(ZelGlsl_random2D2D(fragmentTextureCoordinate), 0.) + "
         "ZelGlsl_hslToRgb(ZelGlsl_rgbToHsl(c.rgb)); gl_FragColor = c; }"},
        {"lighting", litColorVertex,
         "#version 120\n\n#include \"lighting.glsl\" uniform vec4 diffuseColor; uniform vec4 specularColor; uniform "
         "float specularPower; varying vec3 fragmentNormal; varying vec2 fragmentTextureCoordinate; varying vec4 "
         "fragmentVertexColor; void main() { vec3 ambient = vec3(0.); vec3 diffuse = vec3(0.); vec3 specular = "
         "vec3(0.); calculateLighting(specularPower, fragmentNormal, ambient, diffuse, specular); ambient *= "
         "diffuseColor.rgb * fragmentVertexColor.rgb; diffuse *= diffuseColor.rgb * fragmentVertexColor.rgb; "
         "specular *= specularColor.rgb * specularColor.a; gl_FragColor = vec4(ambient + diffuse + specular, "
         "diffuseColor.a * fragmentVertexColor.a); }"},
        {"noise", plainVertex,
         "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"noise3D.glsl\" uniform sampler2D colorBuffer; "
         "uniform int levels; varying vec2 fragmentTextureCoordinate; void main() { vec2 o = "
         "snoise3D2DFractal(vec3(fragmentTextureCoordinate, 1.), levels, .5, 2.); gl_FragColor = "
         "ZelGlsl_sample(colorBuffer, fragmentTextureCoordinate + o); }"},
        {"mainImage convention", "#include \"shadertoy.vs\"",
         "#include \"shadertoy-prefix.glsl\"\n#include \"ashima-math.glsl\"\n#include \"ashima-matrix.glsl\"\n"
         "#line 0\nvoid mainImage(inout vec4 c, vec2 p) { vec3 q = ZelMatrix_rotate(vec3(0., 0., 1.), iTime) * "
         "vec3(p / iResolution.xy, 1.); mat3 m = ZelMatrix_inverse(ZelMatrix_rotateX(iTime) * ZelMatrix_rotateY(1.) "
         "* ZelMatrix_rotateZ(2.)); vec2 r = ZelMatrix_rotate2d(iTimeDelta) * ZelMatrix_inverse(mat2(2.)) * q.xy; "
         "vec4 t = ZelMatrix_translate(q) * ZelMatrix_scale(vec3(2.)) * vec4(1.); c = texture(iChannel0, r) + "
         "texture2D(iChannel1, q.xy) + vec4(m * q, ZelMath_saturate(ZelMath_remap(t.x, 0., 1., 2., 3.))) + "
         "ZelMath_permute(ZelMath_taylorInvSqrt(vec4(ZelMath_mod289(q), ZelMath_hash(p)))) + vec4(ZelMath_fade(q), "
         "ZelMath_permute(ZelMath_mod289(1.))) + iMouse + iDate + vec4(iChannelResolution[1], iChannelTime[2]) + "
         "vec4(float(iFrame) * iFrameRate + iSampleRate + iGlobalTime); }\n#include \"shadertoy-suffix.glsl\""},
    };
    ZelGlContext_perform([&](ZelGlContext c) {
        for (const Case &k : cases)
        {
            SCOPED_TRACE(k.what);
            ZelShaderIssues issues;
            Program p = build(c, k.vertex, nullptr, k.fragment, 0, 1, issues);
            EXPECT_TRUE(issues.isEmpty()) << issues.text();
            EXPECT_NE(p.program.programName, 0u);
        }
    });
}

TEST_F(GlShaderCache, ProblemsAreReportedAtTheLinesAsWritten)
{
    ZelGlContext_perform([&](ZelGlContext c) {
        ZelShaderIssues issues;
        // The include adds many lines before the body; the error is on line 5 of the text.
        const char *broken = "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \nvoid main() {\n  gl_FragColor = "
                             "undefinedThing;\n}\n";
        // A compile error makes use return 0 and fills issues; the first issue names the fragment
        // stage, the line, and the undefined identifier.
        EXPECT_EQ(ZelGlShader_use(c, GL_FRAGMENT_SHADER, broken, &issues), 0u);
        ASSERT_FALSE(issues.isEmpty());
        const ZelShaderIssues::Issue &first = issues.issues().front();
        EXPECT_EQ(first.stage, ZelShaderFile::Fragment);
        EXPECT_EQ(first.line, 5);
        EXPECT_NE(first.message.find("undefinedThing"), std::string::npos) << first.message;

        // A line directive renumbers what follows it: from its number as GLSL 3.30 counts, from
        // the next one before. Either way the issue is at the line of the text as written.
        for (const char *version : {"#version 330 compatibility\n", "#version 120\n"})
        {
            ZelShaderIssues renumbered;
            std::string source = std::string(version) + "#include \"ZelGlslAlpha.glsl\"\n#line 0\nvoid main() {\n"
                                 "  gl_FragColor = missingThing;\n}\n";
            EXPECT_EQ(ZelGlShader_use(c, GL_FRAGMENT_SHADER, source.c_str(), &renumbered), 0u);
            ASSERT_FALSE(renumbered.isEmpty()) << version;
            EXPECT_EQ(renumbered.issues().front().line, 5) << version << renumbered.text();
        }

        // Unknown include files, and names that reach outside the include folder, are reported.
        for (const char *name : {"NoSuchFile.glsl", "../glsl/ZelGlslAlpha.glsl", "/etc/hostname"})
        {
            ZelShaderIssues missing;
            std::string source = std::string("#version 120\n#include \"") + name + "\" void main() {}";
            // The returned name is not checked here; only the issues list is.
            ZelGlShader_use(c, GL_VERTEX_SHADER, source.c_str(), &missing);
            ASSERT_EQ(missing.issues().size(), 1u) << name;
            EXPECT_EQ(missing.issues()[0].line, 2);
            EXPECT_EQ(missing.issues()[0].message, std::string("Unknown include file \"") + name + "\".");
        }
    });

    // Expanding a ZelShaderFile replaces the include lines with their content: the vertex source
    // gains the projection function's definition and has no #include left, and a null geometry
    // text expands to an empty string.
    ZelShaderFile file("Pass-through", plainVertex, nullptr, "#version 120\n#include \"ZelGlslAlpha.glsl\"\n");
    EXPECT_STREQ(file.name(), "Pass-through");
    EXPECT_NE(std::string(file.expandedVertexSource()).find("vec4 ZelGlsl_projectPosition(vec4 position)"),
              std::string::npos);
    EXPECT_EQ(std::string(file.expandedVertexSource()).find("#include"), std::string::npos);
    EXPECT_STREQ(file.expandedGeometrySource(), "");
    EXPECT_NE(std::string(file.expandedFragmentSource()).find("ZelGlsl_discardInvisible"), std::string::npos);
    EXPECT_TRUE(file.issues().isEmpty());
}

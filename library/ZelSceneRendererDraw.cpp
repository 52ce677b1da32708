// Drawing scene objects: vertex arrays and render lists made when a tree is adopted, and, every
// frame, each object drawn with its shader's uniforms and the GL state its blend mode, shader and
// mesh ask for, changed through a cache that sends only what differs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelSceneRendererInternal.h"
#include "type/ZelShaderShaders.h"

// Turns an adopted scene tree into render lists and draws them. When a tree is adopted,
// buildRenderLists walks it depth first and combines each object's transform into a world matrix.
// It gives each drawable object a vertex array, shared through a mesh-and-shader cache, and sorts
// objects into an opaque list and a possibly transparent list by their distance from the camera;
// cleanupRenderLists and cleanupMeshShaderItems undo this. Each frame, drawSceneObjects hands each
// entry to drawSceneObject, which sends uniforms and camera and light values, sets blend, depth
// and culling state, and issues the draw. Every cached GL state change goes through the renderer's
// glState, which beginGlState sets to known values and restoreGlState returns to them.
ZEL_MODULE(ZelSceneRendererDraw,
           "{\"title\":\"ZelSceneRendererDraw\",\"description\":\"Draws the scene renderer's objects.\","
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelSceneRenderer\"]}")

const ZelSceneRenderer_GlState ZelSceneRenderer_frameStartGlState = {
    true,     false,        true,        GL_BACK,  GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA,
    GL_FUNC_ADD, GL_FUNC_ADD, false, false,
};

// The GL state cache.

void ZelSceneRenderer_beginGlState(ZelSceneRenderer r)
{
    // The perform context is shared: whatever it was left at, a frame starts from these values.
    const ZelSceneRenderer_GlState &s = ZelSceneRenderer_frameStartGlState;
    // These enable and disable calls must agree with the flags of
    // ZelSceneRenderer_frameStartGlState, because the cache is then set to that struct and
    // trusted; blend itself stays enabled all frame and is not cached.
    glEnable(GL_BLEND);
    glDepthMask(s.depthMask);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(s.cullFaceMode);
    glBlendFuncSeparate(s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha);
    glBlendEquationSeparate(s.blendEquationRgb, s.blendEquationAlpha);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_ALPHA_TO_ONE);
    // From here on the setters compare against this copy, so a GL change made outside them leaves
    // the cache wrong and a later setter may skip a call that was needed.
    r->glState = s;
}

namespace {

void setCapability(GLenum capability, bool enabled)
{
    enabled ? glEnable(capability) : glDisable(capability);
}

}  // namespace

void ZelSceneRenderer_setDepthMask(ZelSceneRenderer r, bool depthMask)
{
    // Each setter sends its GL call only when the value differs from the cache, storing the new
    // value in the same expression, so a run of objects with the same state costs no GL calls.
    if (r->glState.depthMask != depthMask)
        glDepthMask((r->glState.depthMask = depthMask) ? GL_TRUE : GL_FALSE);
}

void ZelSceneRenderer_setDepthTest(ZelSceneRenderer r, bool depthTest)
{
    if (r->glState.depthTest != depthTest)
        setCapability(GL_DEPTH_TEST, r->glState.depthTest = depthTest);
}

void ZelSceneRenderer_setCullFace(ZelSceneRenderer r, bool cullFace)
{
    if (r->glState.cullFace != cullFace)
        setCapability(GL_CULL_FACE, r->glState.cullFace = cullFace);
}

void ZelSceneRenderer_setCullFaceMode(ZelSceneRenderer r, GLenum mode)
{
    if (r->glState.cullFaceMode != mode)
        glCullFace(r->glState.cullFaceMode = mode);
}

void ZelSceneRenderer_setBlendFunction(ZelSceneRenderer r, GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha,
                                       GLenum dstAlpha)
{
    ZelSceneRenderer_GlState &s = r->glState;
    // All four factors are compared together because glBlendFuncSeparate sets them as one; a
    // change to any one of them resends all four.
    if (s.blendSrcRgb == srcRgb && s.blendDstRgb == dstRgb && s.blendSrcAlpha == srcAlpha && s.blendDstAlpha == dstAlpha)
        return;
    s.blendSrcRgb = srcRgb;
    s.blendDstRgb = dstRgb;
    s.blendSrcAlpha = srcAlpha;
    s.blendDstAlpha = dstAlpha;
    glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
}

void ZelSceneRenderer_setBlendEquation(ZelSceneRenderer r, GLenum rgb, GLenum alpha)
{
    ZelSceneRenderer_GlState &s = r->glState;
    if (s.blendEquationRgb == rgb && s.blendEquationAlpha == alpha)
        return;
    s.blendEquationRgb = rgb;
    s.blendEquationAlpha = alpha;
    glBlendEquationSeparate(rgb, alpha);
}

void ZelSceneRenderer_setSampleAlphaToCoverage(ZelSceneRenderer r, bool enabled)
{
    if (r->glState.sampleAlphaToCoverage != enabled)
        setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, r->glState.sampleAlphaToCoverage = enabled);
}

void ZelSceneRenderer_setSampleAlphaToOne(ZelSceneRenderer r, bool enabled)
{
    if (r->glState.sampleAlphaToOne != enabled)
        setCapability(GL_SAMPLE_ALPHA_TO_ONE, r->glState.sampleAlphaToOne = enabled);
}

void ZelSceneRenderer_restoreGlState(ZelSceneRenderer r)
{
    // Goes through the setters, so only the state that the last objects changed is sent back;
    // blend enable is left as beginGlState set it.
    const ZelSceneRenderer_GlState &s = ZelSceneRenderer_frameStartGlState;
    ZelSceneRenderer_setDepthMask(r, s.depthMask);
    ZelSceneRenderer_setDepthTest(r, s.depthTest);
    ZelSceneRenderer_setCullFace(r, s.cullFace);
    ZelSceneRenderer_setCullFaceMode(r, s.cullFaceMode);
    ZelSceneRenderer_setBlendFunction(r, s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha);
    ZelSceneRenderer_setBlendEquation(r, s.blendEquationRgb, s.blendEquationAlpha);
    ZelSceneRenderer_setSampleAlphaToCoverage(r, s.sampleAlphaToCoverage);
    ZelSceneRenderer_setSampleAlphaToOne(r, s.sampleAlphaToOne);
}

namespace {

/// How each blend mode combines an object with what lies behind it. Modes without a row of their
/// own draw as normal blending without the depth test: every object sets its blend state, so none
/// inherits what the object before it left.
struct BlendModeState
{
    ZelBlendMode mode;
    bool depthTest;
    GLenum srcRgb, dstRgb, srcAlpha, dstAlpha;
    GLenum equationRgb, equationAlpha;
};

// The factors assume premultiplied colours (source weight GL_ONE). Multiply gives src × dst + dst
// × (1 − srcAlpha). GL ignores the factors for GL_MIN and GL_MAX, so DarkerComponents and
// LighterComponents keep the smaller or larger value per channel. Subtract, with reverse subtract,
// gives dst − src. Normal is the only row that keeps the depth test.
const BlendModeState blendModeStates[] = {
    {ZelBlendMode_Normal, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
     GL_FUNC_ADD},
    {ZelBlendMode_Multiply, false, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
     GL_FUNC_ADD},
    {ZelBlendMode_DarkerComponents, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_MIN, GL_FUNC_ADD},
    {ZelBlendMode_LighterComponents, false, GL_ZERO, GL_ZERO, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_MAX, GL_FUNC_ADD},
    {ZelBlendMode_LinearDodge, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD},
    {ZelBlendMode_Subtract, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_REVERSE_SUBTRACT,
     GL_FUNC_ADD},
};

// Used for any mode that has no row in the table: the factors of Normal, but with the depth test
// off.
const BlendModeState otherBlendModeState = {ZelBlendMode_Normal,    false,      GL_ONE,
                                            GL_ONE_MINUS_SRC_ALPHA, GL_ONE,     GL_ONE_MINUS_SRC_ALPHA,
                                            GL_FUNC_ADD,            GL_FUNC_ADD};

}  // namespace

void ZelSceneRenderer_setBlendMode(ZelSceneRenderer r, ZelBlendMode blendMode)
{
    // Scans the whole table with no early exit; each mode appears in at most one row, so the match
    // found is the only one.
    const BlendModeState *state = &otherBlendModeState;
    for (const BlendModeState &s : blendModeStates)
        if (s.mode == blendMode)
            state = &s;
    // The depth test, the factors and the equations are set for every object, so nothing the
    // previous object left carries over.
    ZelSceneRenderer_setDepthTest(r, state->depthTest);
    ZelSceneRenderer_setBlendFunction(r, state->srcRgb, state->dstRgb, state->srcAlpha, state->dstAlpha);
    ZelSceneRenderer_setBlendEquation(r, state->equationRgb, state->equationAlpha);
}

// Uploading and the render lists.

bool ZelSceneRenderer_uploadSceneObject(ZelSceneRenderer r, ZelSceneObject sceneObject,
                                        ZelSceneRendererInternal_object *object, ZelGlContext context, bool cache)
{
    // An object may be uploaded again, so its text flag and any earlier overriding shader
    // reference are cleared first.
    object->isText = false;
    ZelShader_release(object->shaderOverride);
    object->shaderOverride = nullptr;

    ZelText text = ZelSceneObject_getText(sceneObject);
    // Only a text object with non-empty text draws through the shared unlit image shader; an empty
    // text falls back to the object's own shader.
    if (ZelSceneObject_getType(sceneObject) == ZelSceneObjectSubType_Text && text && *text)
    {
        object->isText = true;
        // The renderer makes this shader on first need and keeps one reference to it. Each text
        // object takes a reference of its own, which is given back in cleanupRenderLists or when
        // its upload fails.
        if (!r->textImageShader)
        {
            r->textImageShader = ZelShader_makeUnlitImageShader(nullptr, 1);
            ZelShader_retain(r->textImageShader);
        }
        object->shaderOverride = r->textImageShader;
        ZelShader_retain(object->shaderOverride);
    }

    ZelShader shader = object->shaderOverride ? object->shaderOverride : ZelSceneObject_getShader(sceneObject);
    ZelMesh mesh = ZelSceneObject_getMesh(sceneObject);
    // Without a shader or a mesh there is nothing to draw, so the function returns false and makes
    // no vertex array.
    if (!shader || !mesh)
        return false;

    // Vertex arrays are keyed by the mesh-and-shader pair because attribute locations come from
    // the shader; two objects sharing both share one array.
    if (cache)
    {
        auto found = r->meshShaderItems.find({mesh, shader});
        if (found != r->meshShaderItems.end())
        {
            object->glVertexArray = found->second;
            return true;
        }
    }

    GLint position = -1, normal = -1, textureCoordinate = -1, vertexColor = -1;
    // A failure is only logged: any location still at −1 leaves its attribute unset below.
    if (!ZelShader_getAttributeLocations(shader, ZelMesh_getElementAssemblyMethod(mesh), context, &position, &normal,
                                         &textureCoordinate, &vertexColor))
        ZelLogHere("Error: Couldn't fetch the shader's attribute locations.");

    uint32_t vertexCount = 0, elementCount = 0;
    GLuint combinedBuffer = 0, elementBuffer = 0;
    uint64_t normalOffset = 0, textureCoordinateOffset = 0, colorOffset = 0;
    ZelMesh_getGPUBuffers(mesh, &vertexCount, &combinedBuffer, &normalOffset, &textureCoordinateOffset, &colorOffset,
                          &elementCount, &elementBuffer);

    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, combinedBuffer);
    // The combined buffer holds each attribute as its own tightly packed block, with positions at
    // offset 0 and the others at the offsets the mesh reports. An offset of 0 means the mesh lacks
    // that attribute. For example, the position of vertex 5 is read at 5 × 12 = 60.
    auto attribute = [](GLint location, GLint components, GLsizei stride, uint64_t offset) {
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void *>(uintptr_t(offset)));
    };
    if (position >= 0)
        attribute(position, 3, 12, 0);
    if (normalOffset && normal >= 0)
        attribute(normal, 3, 12, normalOffset);
    if (textureCoordinateOffset && textureCoordinate >= 0)
        attribute(textureCoordinate, 2, 8, textureCoordinateOffset);
    if (colorOffset && vertexColor >= 0)
        attribute(vertexColor, 4, 16, colorOffset);
    // The element buffer binding is part of the vertex array's state, so it is bound here while
    // the array is bound and needs no binding at draw time.
    if (elementCount)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    // The array is unbound before GL_ARRAY_BUFFER, which is not array state; the debug check
    // expects GL_ARRAY_BUFFER to be 0 during drawing.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    object->glVertexArray = vertexArray;
    // Only cached arrays are recorded in the map, so cleanupMeshShaderItems deletes only those; an
    // uncached array stays with its object.
    if (cache)
        r->meshShaderItems[{mesh, shader}] = vertexArray;
    return true;
}

void ZelSceneRenderer_buildRenderLists(ZelSceneRenderer r, ZelGlContext context)
{
    // Sorting distances are measured from the camera's own translation.
    const ZelPoint3d cameraPosition = ZelSceneObject_getTranslation(r->camera);

    // A pending object paired with its parent's world matrix, held by value so that each entry
    // carries its own copy.
    struct Work
    {
        ZelSceneObject object;
        float parentMatrix[16];
    };
    std::deque<Work> work;
    // The root starts under the identity matrix.
    work.push_back({r->rootSceneObject, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    while (!work.empty())
    {
        Work entry = work.front();
        work.pop_front();
        // A NULL root or child is skipped, along with the subtree it would have had.
        if (!entry.object)
            continue;
        float world[16], own[16];
        ZelTransform_getMatrix(ZelSceneObject_getTransform(entry.object), own);
        // The object's own matrix combined with its parent's gives the world matrix. That matrix
        // becomes the parent matrix of the object's children and the modelview matrix stored for
        // drawing.
        ZelTransform_multiplyMatrices4x4(own, entry.parentMatrix, world);

        ZelSceneRenderer_TreeRenderState state;
        state.sceneObject = entry.object;
        state.sceneObjectRenderer = std::make_unique<ZelSceneRendererInternal_object>();
        std::copy(world, world + 16, state.modelviewMatrix);
        // An object whose upload fails is not listed, so its overriding shader reference is given
        // back at once, since no list will release it.
        if (ZelSceneRenderer_uploadSceneObject(r, entry.object, state.sceneObjectRenderer.get(), context, true))
        {
            ZelShader shader = ZelSceneObject_getShader(entry.object);
            // Without depth sorting, every object goes to the opaque list. The test uses the
            // object's own shader, not a text override.
            bool opaque = !r->shouldSortByDepth || !shader || ZelShader_isOpaque(shader);
            (opaque ? r->opaqueRenderList : r->potentiallyTransparentRenderList).push_back(std::move(state));
        }
        else
            ZelShader_release(state.sceneObjectRenderer->shaderOverride);

        // The children come next, first child first, before the object's later siblings.
        ZelList_ZelSceneObject children = ZelSceneObject_getChildObjects(entry.object);
        uint64_t count = ZelListGetCount_ZelSceneObject(children);
        const ZelSceneObject *child = ZelListGetData_ZelSceneObject(children);
        // Pushing the children to the front in reverse order makes the deque act as a stack. For a
        // root with children A and B, where A has a child C, the visiting order is root, A, C, B.
        for (uint64_t i = count; i > 0; --i)
        {
            Work next;
            next.object = child[i - 1];
            std::copy(world, world + 16, next.parentMatrix);
            work.push_front(next);
        }
    }

    // Distance is taken to the translation column (elements 12 to 14) of each world matrix. Opaque
    // objects go nearest first; possibly transparent ones go farthest first, so they blend over
    // what lies behind them. Stable sorting keeps tree order for equal distances. Example: with
    // the camera at (0, 0, 1), objects at z = −2 and z = 0 are 3 and 1 away.
    if (r->shouldSortByDepth)
    {
        auto distance = [&](const ZelSceneRenderer_TreeRenderState &s) {
            float dx = s.modelviewMatrix[12] - cameraPosition.x, dy = s.modelviewMatrix[13] - cameraPosition.y,
                  dz = s.modelviewMatrix[14] - cameraPosition.z;
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        };
        std::stable_sort(r->opaqueRenderList.begin(), r->opaqueRenderList.end(),
                         [&](const auto &a, const auto &b) { return distance(a) < distance(b); });
        std::stable_sort(r->potentiallyTransparentRenderList.begin(), r->potentiallyTransparentRenderList.end(),
                         [&](const auto &a, const auto &b) { return distance(a) > distance(b); });
    }

    // Lights are searched from the root at every adoption; both lists are retained here and
    // released in cleanupRenderLists.
    ZelSceneObject_findLights(r->rootSceneObject, &r->ambientColor, &r->ambientBrightness, &r->pointLights,
                              &r->spotLights);
    ZelRetain(r->pointLights);
    ZelRetain(r->spotLights);
}

void ZelSceneRenderer_cleanupRenderLists(ZelSceneRenderer r)
{
    // Each listed object holds one reference to its overriding shader, which is given back before
    // the list drops the objects.
    for (ZelSceneRenderer_RenderList *list : {&r->opaqueRenderList, &r->potentiallyTransparentRenderList})
    {
        for (ZelSceneRenderer_TreeRenderState &state : *list)
            ZelShader_release(state.sceneObjectRenderer->shaderOverride);
        list->clear();
    }
    ZelRelease(r->pointLights);
    ZelRelease(r->spotLights);
    // Cleared so that no pointer to a released list is kept.
    r->pointLights = r->spotLights = nullptr;
}

void ZelSceneRenderer_cleanupMeshShaderItems(ZelSceneRenderer r, ZelGlContext context)
{
    // GL deletion is done only when a context is given; without one, the arrays are only forgotten
    // and the map is emptied.
    if (context)
        for (auto &item : r->meshShaderItems)
            glDeleteVertexArrays(1, &item.second);
    r->meshShaderItems.clear();
}

// Drawing.

void ZelSceneRenderer_drawSceneObjects(ZelSceneRenderer r, ZelGlContext context,
                                       const ZelSceneRenderer_RenderList &renderList)
{
    float modelviewMatrix[16];
    for (const ZelSceneRenderer_TreeRenderState &state : renderList)
    {
        // Each object draws from a copy of its matrix, because drawSceneObject moves a text's
        // translation by its anchor offset, and the stored matrix must stay unmoved for the next
        // frame.
        std::copy(state.modelviewMatrix, state.modelviewMatrix + 16, modelviewMatrix);
        ZelSceneRenderer_drawSceneObject(state.sceneObject, state.sceneObjectRenderer.get(), r->projectionMatrix,
                                         modelviewMatrix, r, context);
    }
}

// Appends the light index and a member suffix to name, which is treated as a 32-byte buffer;
// snprintf cuts off anything longer. Example: "pointLights[" with 2 and "].color" gives
// "pointLights[2].color".
void ZelSceneRenderer_addUniformSuffix(char *name, int lightIndex, const char *suffix)
{
    size_t length = strlen(name);
    snprintf(name + length, 32 - length, "%d%s", lightIndex, suffix);
}

namespace {

/// A colour as the lighting code takes it: each component to the power 2.2 (from the display's
/// gamma to linear light), then premultiplied.
void setLinearColor(GLint location, ZelColor c)
{
    // Example: a grey of 0.5 with alpha 0.5 sends 0.5^2.2 × 0.5 ≈ 0.109 for each of r, g and b,
    // and 0.5 for alpha.
    glUniform4f(location, powf(c.r, 2.2f) * c.a, powf(c.g, 2.2f) * c.a, powf(c.b, 2.2f) * c.a, c.a);
}

class LightUniforms
{
public:
    LightUniforms(ZelGlProgram program, const char *prefix) : program(program), prefix(prefix) {}

    // Rebuilds the full name from the prefix on each call, because addUniformSuffix appends to
    // whatever the buffer already holds.
    GLint location(int index, const char *member)
    {
        snprintf(name, sizeof name, "%s", prefix);
        ZelSceneRenderer_addUniformSuffix(name, index, member);
        return ZelGlProgram_getUniformLocation(program, name);
    }
    void setColor(int index, ZelColor color)
    {
        GLint l = location(index, "].color");
        if (l != -1)
            setLinearColor(l, color);
    }
    void setFloat(int index, const char *member, float value)
    {
        GLint l = location(index, member);
        if (l != -1)
            glUniform1f(l, value);
    }
    void setPoint(int index, const char *member, ZelPoint3d value)
    {
        GLint l = location(index, member);
        if (l != -1)
            glUniform3f(l, value.x, value.y, value.z);
    }

private:
    ZelGlProgram program;
    const char *prefix;
    char name[32];
};

/// Sends a kind of light: its count (at most what the shaders' arrays hold, so that no shader
/// reads an entry that was not set) and each light's members.
void setLights(ZelGlProgram program, const char *countName, const char *prefix, ZelList_ZelSceneObject lights,
               bool isSpot)
{
    // A program without the count uniform gets nothing for this kind of light.
    GLint countLocation = ZelGlProgram_getUniformLocation(program, countName);
    if (countLocation == -1)
        return;
    uint64_t count = ZelListGetCount_ZelSceneObject(lights);
    // Lights beyond the maximum are not sent at all; the count sent matches the entries filled
    // below.
    int sent = int(std::min<uint64_t>(count, ZelSceneRenderer_maximumLightsPerKind));
    glUniform1i(countLocation, sent);
    const ZelSceneObject *light = ZelListGetData_ZelSceneObject(lights);
    LightUniforms uniforms(program, prefix);
    for (int i = 0; i < sent; ++i)
    {
        uniforms.setColor(i, ZelSceneObject_getLightColor(light[i]));
        // Brightness goes through the same 2.2 power as the colours.
        uniforms.setFloat(i, "].brightness", powf(ZelSceneObject_getLightBrightness(light[i]), 2.2f));
        uniforms.setPoint(i, "].position", ZelSceneObject_getTranslation(light[i]));
        if (isSpot)
        {
            uniforms.setPoint(i, "].direction", ZelTransform_getDirection(ZelSceneObject_getTransform(light[i])));
            uniforms.setFloat(i, "].cone", ZelSceneObject_getLightCone(light[i]));
        }
        uniforms.setFloat(i, "].range", ZelSceneObject_getLightRange(light[i]));
        uniforms.setFloat(i, "].sharpness", ZelSceneObject_getLightSharpness(light[i]));
    }
}

GLint uniform(ZelGlProgram program, const char *name)
{
    return ZelGlProgram_getUniformLocation(program, name);
}

}  // namespace

void ZelSceneRenderer_drawSceneObject(ZelSceneObject sceneObject, ZelSceneRendererInternal_object *object,
                                      const float *projectionMatrix, float *modelviewMatrix, ZelSceneRenderer r,
                                      ZelGlContext context)
{
    // Real-size objects and texts are drawn as screen-aligned billboards, sized by their texture
    // rather than by their matrix.
    const bool realSizeOrText = ZelSceneObject_isRealSize(sceneObject) || object->isText;
    ZelShader shader = object->shaderOverride ? object->shaderOverride : ZelSceneObject_getShader(sceneObject);
    // When an overriding shader is set, it is the one used, so a text draws with the unlit image
    // shader.
    if (!shader)
        return;

    // A text becomes an image of its text, anchored as its anchor asks.
    if (object->isText)
    {
        ZelSceneRenderer_TextImageFunction makeImage = ZelSceneRenderer_getTextImageFunction();
        ZelSceneRenderer_TextAnchorOffsetFunction getAnchorOffset = ZelSceneRenderer_getTextAnchorOffsetFunction();
        ZelFont font = ZelSceneObject_getTextFont(sceneObject);
        float wrapWidth = ZelSceneObject_getTextWrapWidth(sceneObject);
        float verticalScale = 1, rotation = 0;
        // The point size and wrap width are multiplied by the viewport width in points relative to
        // ZelGraphicsWindowDefaultWidth, and by the horizontal scale. Example: a viewport twice
        // that width at scale factor 1 gives s = 2; with a scale.x of 1.5, a 12-point font becomes
        // 36 points, and verticalScale becomes scale.y / 1.5.
        if (ZelSceneObject_shouldTextScaleWithScene(sceneObject))
        {
            double s = double(r->viewportWidth) / (double(r->backingScaleFactor) * double(float(ZelGraphicsWindowDefaultWidth)));
            ZelTransform decomposed = ZelTransform_makeFromMatrix4x4(modelviewMatrix);
            font.pointSize = font.pointSize * s * decomposed.scale.x;
            wrapWidth = float(wrapWidth * s * decomposed.scale.x);
            verticalScale = decomposed.scale.y / decomposed.scale.x;
            rotation = ZelTransform_getEuler(decomposed).z;
        }
        ZelImage image = makeImage ? makeImage(ZelSceneObject_getText(sceneObject), font, r->backingScaleFactor,
                                               verticalScale, rotation, wrapWidth)
                                   : nullptr;
        // The anchor offset moves only the translation in this frame's copy of the matrix.
        if (getAnchorOffset)
        {
            ZelPoint2d offset = getAnchorOffset(sceneObject, int32_t(r->viewportWidth), int32_t(r->backingScaleFactor),
                                                verticalScale, rotation, wrapWidth);
            modelviewMatrix[12] += offset.x;
            modelviewMatrix[13] += offset.y;
        }
        // The image is set even when NULL; the texture check below then skips the object.
        ZelShader_setUniform_ZelImage(shader, "texture", image);
    }

    ZelMesh mesh = ZelSceneObject_getMesh(sceneObject);
    if (!mesh)
        return;
    // Only billboards need the texture, because its pixel size fixes their size on screen.
    ZelImage texture = realSizeOrText ? ZelShader_getUniform_ZelImage(shader, "texture") : nullptr;
    if (realSizeOrText && !texture)
        return;
    const ZelMesh_ElementAssemblyMethod method = ZelMesh_getElementAssemblyMethod(mesh);

    GLint positionAttribute = -1;
    // The position location is fetched only in debug mode, to check the vertex data's byte range
    // before the draw.
    const bool checking = ZelIsDebugEnabled();
    if (checking && !ZelShader_getAttributeLocations(shader, method, context, &positionAttribute, nullptr, nullptr,
                                                     nullptr))
        ZelLogHere("Error: Couldn't fetch the 'position' attribute, needed to check data bounds.");

    ZelGlProgram program;
    // Activation yields the program whose uniform locations are read below; on failure the object
    // is skipped, and the GL state cache is left untouched.
    if (!ZelShader_activate(shader, method, context, &program))
    {
        ZelLogHere("Shader activation failed.");
        return;
    }

    GLint location;
    // Each uniform is sent only when the program declares it (its location is not −1), so each
    // shader receives just the values it uses.
    if ((location = uniform(program, "projectionMatrix")) != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, projectionMatrix);
    if ((location = uniform(program, "useFisheyeProjection")) != -1)
        glUniform1i(location, ZelSceneObject_getType(r->camera) == ZelSceneObjectSubType_FisheyeCamera);
    if ((location = uniform(program, "modelviewMatrix")) != -1)
    {
        if (realSizeOrText)
        {
            // The billboard matrix is built from the texture's pixel size and scale factor, the
            // object's translation, the viewport, and the mesh's first vertex (the origin when the
            // mesh has no CPU positions).
            float *firstPosition = nullptr;
            ZelMesh_getCPUBuffers(mesh, nullptr, &firstPosition, nullptr, nullptr, nullptr, nullptr, nullptr);
            ZelPoint2d first = firstPosition ? ZelPoint2d{firstPosition[0], firstPosition[1]} : ZelPoint2d{0, 0};
            float billboard[16];
            ZelTransform_getBillboardMatrix(int64_t(texture->pixelsWide), int64_t(texture->pixelsHigh),
                                            texture->scaleFactor, ZelSceneObject_shouldPreservePhysicalSize(sceneObject),
                                            modelviewMatrix[12], modelviewMatrix[13], int64_t(r->viewportWidth),
                                            int64_t(r->viewportHeight), r->backingScaleFactor, first, billboard);
            glUniformMatrix4fv(location, 1, GL_FALSE, billboard);
        }
        else
            glUniformMatrix4fv(location, 1, GL_FALSE, modelviewMatrix);
    }
    if ((location = uniform(program, "cameraMatrixInverse")) != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, r->cameraMatrixInverse);
    if ((location = uniform(program, "cameraPosition")) != -1)
    {
        ZelPoint3d p = ZelSceneObject_getTranslation(r->camera);
        glUniform3f(location, p.x, p.y, p.z);
    }
    if ((location = uniform(program, "aspectRatio")) != -1)
        glUniform1f(location, float(r->viewportWidth) / float(r->viewportHeight));
    if ((location = uniform(program, "viewportSize")) != -1)
        glUniform2f(location, float(r->viewportWidth), float(r->viewportHeight));
    if ((location = uniform(program, "ambientColor")) != -1)
        setLinearColor(location, r->ambientColor);
    if ((location = uniform(program, "ambientBrightness")) != -1)
        glUniform1f(location, powf(r->ambientBrightness, 2.2f));
    // Lights are sent again for every object, since each object may use a different program.
    setLights(program, "pointLightCount", "pointLights[", r->pointLights, false);
    setLights(program, "spotLightCount", "spotLights[", r->spotLights, true);

    // Transparent shaders don't write depth, so objects drawn after them and lying behind them
    // still pass the depth test.
    ZelSceneRenderer_setDepthMask(r, !ZelShader_isTransparent(shader));
    ZelSceneRenderer_setSampleAlphaToCoverage(r, ZelShader_getAlphaToCoverage(shader));
    // Alpha-to-one follows the same shader flag as alpha-to-coverage.
    ZelSceneRenderer_setSampleAlphaToOne(r, ZelShader_getAlphaToCoverage(shader));
    ZelSceneRenderer_setBlendMode(r, ZelSceneObject_getBlendMode(sceneObject));

    // Binding the object's array brings back the attribute pointers and element buffer set up at
    // upload.
    glBindVertexArray(object->glVertexArray);
    uint32_t vertexCount = 0, elementCount = 0;
    uint64_t textureCoordinateOffset = 0, colorOffset = 0;
    ZelMesh_getGPUBuffers(mesh, &vertexCount, nullptr, nullptr, &textureCoordinateOffset, &colorOffset, &elementCount,
                          nullptr);
    if ((location = uniform(program, "hasTextureCoordinates")) != -1)
        glUniform1i(location, textureCoordinateOffset != 0);
    if ((location = uniform(program, "hasVertexColors")) != -1)
        glUniform1i(location, colorOffset != 0);
    if ((location = uniform(program, "primitiveHalfSize")) != -1)
        glUniform1f(location, float(ZelMesh_getPrimitiveSize(mesh) * 0.5));

    const GLenum cullMode = ZelMesh_getFaceCullingGL(mesh);
    // Transparent shaders never cull, so both sides of their faces show, and a mesh culling mode
    // of 0 also means no culling. The mode itself is set only while culling is on, where it
    // matters.
    const bool cull = cullMode != 0 && !ZelShader_isTransparent(shader);
    ZelSceneRenderer_setCullFace(r, cull);
    if (cull)
        ZelSceneRenderer_setCullFaceMode(r, cullMode);

    if (checking && positionAttribute >= 0)
    {
        _VGL(context, __FILE__, __LINE__, __func__);
        ZelSceneRenderer_checkDataBounds(context, mesh, positionAttribute);
    }

    // With elements, count 32-bit indices are read from the array's element buffer; without them,
    // count vertices are drawn from vertex 0; with neither, nothing is drawn.
    const GLenum mode = ZelMesh_getGlMode(mesh);
    const GLsizei count = GLsizei(ZelMesh_getCompleteElementCount(mesh));
    if (elementCount)
        glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
    else if (vertexCount)
        glDrawArrays(mode, 0, count);
    glBindVertexArray(0);
    ZelShader_deactivate(shader, method, context);
}

// The debug check of a vertex array.

void ZelSceneRenderer_checkDataBounds(ZelGlContext context, ZelMesh mesh, GLint positionAttribute)
{
    // Runs only in debug mode, with the object's vertex array bound; it only logs and never stops
    // the draw.
    const GLuint attribute = GLuint(positionAttribute);
    GLint enabled = 0;
    // A disabled position array means the upload did not set that attribute up for this shader.
    glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (enabled != 1)
    {
        ZelLogHere("Error: Vertex attrib array isn't enabled.");
        return;
    }
    uint32_t vertexCount = 0, elementCount = 0;
    GLuint combinedBuffer = 0, elementBuffer = 0;
    ZelMesh_getGPUBuffers(mesh, &vertexCount, &combinedBuffer, nullptr, nullptr, nullptr, &elementCount,
                          &elementBuffer);
    GLint binding = 0;
    glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &binding);
    if (GLuint(binding) != combinedBuffer)
        ZelLogHere("Error: GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING (%d) doesn't match submesh's VBO (%d).", binding,
                   int(combinedBuffer));
    // GL_ARRAY_BUFFER is not vertex array state, so a nonzero value means some code left a buffer
    // bound.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
    if (binding)
        ZelLogHere("Error: GL_ARRAY_BUFFER_BINDING is %d (it should probably be 0, since we're using a VAO).", binding);
    if (elementCount)
    {
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &binding);
        if (!binding)
            ZelLogHere("Error: GL_ELEMENT_ARRAY_BUFFER_BINDING is 0 (it should be nonzero, since we're trying to draw "
                       "elements).");
    }
    GLint combinedBufferSize = 0;
    // The buffer is bound only to read its size and is then unbound, leaving GL_ARRAY_BUFFER at 0.
    glBindBuffer(GL_ARRAY_BUFFER, combinedBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &combinedBufferSize);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (combinedBufferSize < 4)
        ZelLogHere("Error: combinedBuffer is unrealistically small (%d bytes).", combinedBufferSize);

    GLint stride = 0, components = 0, type = 0;
    void *offsetPointer = nullptr;
    glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribPointerv(attribute, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offsetPointer);
    int64_t bytesPerComponent;
    if (type == GL_FLOAT || type == GL_UNSIGNED_INT)
        bytesPerComponent = 4;
    else
    {
        // The name string is allocated for the caller, which frees it.
        char *name = ZelGl_stringForConstant(GLenum(type));
        ZelLogHere("Error: Unknown combinedBuffer type %s.", name);
        free(name);
        return;
    }
    // A stride of 0 means tightly packed: for three floats that is 4 × 3 = 12 bytes.
    if (!stride)
        stride = GLint(bytesPerComponent * components);

    // Without elements, the vertices read run from 0 to vertexCount − 1, which is −1 when the mesh
    // has no vertices.
    int64_t smallest = 0, largest = int64_t(vertexCount) - 1;
    if (elementCount)
    {
        GLint elementBufferSize = 0;
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &elementBufferSize);
        if (int64_t(elementBufferSize) != 4 * int64_t(elementCount))
            ZelLogHere("Error: elementBufferSize doesn't match elementCount.");
        std::vector<uint32_t> elements(elementCount);
        // Reads no more than the smaller of the buffer's real size and the size that elementCount
        // implies, so a mismatch logged above does not read past either one.
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                           GLsizeiptr(std::min<int64_t>(elementBufferSize, 4 * int64_t(elementCount))),
                           elements.data());
        auto range = std::minmax_element(elements.begin(), elements.end());
        smallest = *range.first;
        largest = *range.second;
    }
    // The attribute's pointer is its byte offset in the buffer. Example: offset 0, stride 12,
    // three floats and indices 0 to 99 give start 0 and end 99 × 12 + 12 = 1200, so the buffer
    // must hold at least 1200 bytes.
    const int64_t offset = int64_t(reinterpret_cast<uintptr_t>(offsetPointer));
    const int64_t start = offset + smallest * stride;
    const int64_t end = offset + largest * stride + bytesPerComponent * components;
    if (start < 0)
        ZelLogHere("Error: start < 0");
    if (end < 0)
        ZelLogHere("Error: end < 0");
    if (start > end)
        ZelLogHere("Error: start > end");
    if (end > combinedBufferSize)
        ZelLogHere("Error: end > combinedBufferSize");
    _VGL(context, __FILE__, __LINE__, __func__);
}

#pragma once
// The scene renderer's record and what its three modules share: the renderer itself
// (ZelSceneRenderer.cpp), the drawing of scene objects (ZelSceneRendererDraw.cpp) and the
// cameras and vignette (ulv/ZelSceneRendererUlv.cpp). Nothing else includes this header but
// their tests.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/ZelSceneRenderer.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelColor.h"
#include "type/ZelMesh.h"
#include "type/ZelShader.h"
#include "type/list/ZelList_ZelSceneObject.h"

/// What the upload prepared for one object.
struct ZelSceneRendererInternal_object
{
    GLuint glVertexArray = 0;
    bool isText = false;                ///< a non-empty text, drawn as its image
    ZelShader shaderOverride = nullptr;  ///< the text image shader for texts; one reference held
};

/// One entry of a render list (and of the walk that builds them).
struct ZelSceneRenderer_TreeRenderState
{
    ZelSceneObject sceneObject;  ///< not retained: the adopted tree keeps it
    std::unique_ptr<ZelSceneRendererInternal_object> sceneObjectRenderer;
    float modelviewMatrix[16];  ///< the object's world matrix
};
typedef std::vector<ZelSceneRenderer_TreeRenderState> ZelSceneRenderer_RenderList;

/// The depth, cull, blend and multisample state last set on the context during a frame.
struct ZelSceneRenderer_GlState
{
    bool depthMask;
    bool depthTest;
    bool cullFace;
    GLenum cullFaceMode;
    GLenum blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha;
    GLenum blendEquationRgb, blendEquationAlpha;
    bool sampleAlphaToCoverage, sampleAlphaToOne;
};

/// The state every frame starts from (and puts back before it ends): depth writes on, depth test
/// off, back faces culled, premultiplied-alpha blending, alpha to coverage off.
extern const ZelSceneRenderer_GlState ZelSceneRenderer_frameStartGlState;

struct ZelSceneRenderer_RenderbufferStorage
{
    GLenum format = 0;
    int samples = 0;
    uint32_t width = 0, height = 0;
};

struct ZelSceneRendererInternal
{
    zel_dispatch_semaphore_t scenegraphSemaphore;  ///< serialises setters, renders and destroy

    uint32_t viewportWidth = 0, viewportHeight = 0;
    float backingScaleFactor = 1;

    ZelSceneObject pendingRootSceneObject = nullptr;  ///< one reference while valid
    bool pendingRootSceneObjectValid = false;
    bool pendingRootSceneObjectUpdated = false;
    ZelSceneObject rootSceneObject = nullptr;  ///< one reference while valid
    bool rootSceneObjectValid = false;

    ZelShader textImageShader = nullptr;  ///< made at the first text object; one reference

    ZelSceneRenderer_RenderList opaqueRenderList;
    ZelSceneRenderer_RenderList potentiallyTransparentRenderList;
    bool shouldSortByDepth = false;
    /// Vertex arrays by (mesh, shader) for the adopted tree; keys not retained.
    std::map<std::pair<ZelMesh, ZelShader>, GLuint> meshShaderItems;

    ZelShader vignetteShader = nullptr;       ///< one reference
    ZelSceneObject vignetteQuad = nullptr;    ///< one reference
    GLuint vignetteVertexArray = 0;           ///< made at the first vignette

    float projectionMatrix[16] = {};
    float cameraMatrixInverse[16] = {};

    ZelText cameraName = nullptr;  ///< one reference
    ZelSceneObject camera = nullptr;  ///< one reference
    bool useLeftCamera = false;

    ZelColor ambientColor = {0, 0, 0, 0};
    float ambientBrightness = 0;
    ZelList_ZelSceneObject pointLights = nullptr;  ///< one reference each, while a tree is adopted
    ZelList_ZelSceneObject spotLights = nullptr;

    std::string rendererName;  ///< the context's GL_RENDERER at make

    ZelSceneRenderer_GlState glState = ZelSceneRenderer_frameStartGlState;

    GLuint renderBuffer = 0, renderDepthBuffer = 0;
    GLuint outputFramebuffer = 0, outputFramebuffer2 = 0;
    /// The storage the two renderbuffers were last given (a frame of the same size and samples
    /// does not specify it again).
    ZelSceneRenderer_RenderbufferStorage renderBufferStorage, renderDepthBufferStorage;
};

// The frame (ZelSceneRenderer.cpp).

/// One frame: adopts a pending tree, draws the render lists and the vignette. Called by
/// ZelSceneRenderer_renderInternal with the semaphore held.
void ZelSceneRenderer_draw(ZelSceneRenderer renderer, ZelGlContext context);

/// Whether depth textures attach as 2D textures whatever the colour target: the preference when
/// it is given (`preference` not NULL), else true but on the two GPUs that needed otherwise.
bool ZelSceneRenderer_shouldForce2DDepth(const int64_t *preference, const char *glRenderer);

/// The graphics memory a render needs, in bytes; `samples` 0 for no multisampling.
uint64_t ZelSceneRenderer_getRequiredBytes(uint32_t width, uint32_t height, GLenum internalFormat, bool withDepth,
                                           int samples, const char *glRenderer);

/// The text functions in use: the text renderer's, or those installed with ZelSceneRenderer_setTextFunctions.
ZelSceneRenderer_TextImageFunction ZelSceneRenderer_getTextImageFunction(void);
ZelSceneRenderer_TextAnchorOffsetFunction ZelSceneRenderer_getTextAnchorOffsetFunction(void);

/// The texture pool's `use`, replaceable by tests that need the pool to fail.
extern GLuint (*ZelSceneRenderer_useTexture)(ZelGlContext context, int allocationKind, GLenum target,
                                             GLenum internalFormat, uint16_t width, uint16_t height, GLenum format,
                                             ZelIoSurfaceRef ioSurface);

// Drawing scene objects (ZelSceneRendererDraw.cpp); all inside the perform block and semaphore.

/// Prepares one object (its vertex array, through the cache when `cache`); false when it has no
/// shader (after the text override) or no mesh.
bool ZelSceneRenderer_uploadSceneObject(ZelSceneRenderer renderer, ZelSceneObject sceneObject,
                                        ZelSceneRendererInternal_object *object, ZelGlContext context, bool cache);
/// Walks the adopted tree into the render lists (sorted when shouldSortByDepth) and collects its
/// lights.
void ZelSceneRenderer_buildRenderLists(ZelSceneRenderer renderer, ZelGlContext context);
/// Empties the render lists and the vertex-array cache, and lets go of the lights.
void ZelSceneRenderer_cleanupRenderLists(ZelSceneRenderer renderer);
void ZelSceneRenderer_cleanupMeshShaderItems(ZelSceneRenderer renderer, ZelGlContext context);
void ZelSceneRenderer_drawSceneObjects(ZelSceneRenderer renderer, ZelGlContext context,
                                       const ZelSceneRenderer_RenderList &renderList);
/// Draws one object; `modelviewMatrix` is the caller's copy (text anchoring changes it).
void ZelSceneRenderer_drawSceneObject(ZelSceneObject sceneObject, ZelSceneRendererInternal_object *object,
                                      const float *projectionMatrix, float *modelviewMatrix,
                                      ZelSceneRenderer renderer, ZelGlContext context);
/// Writes the light's index and the member text after the prefix already in `name` (32 bytes).
void ZelSceneRenderer_addUniformSuffix(char *name, int lightIndex, const char *suffix);
/// The debug check of the bound vertex array's position attribute.
void ZelSceneRenderer_checkDataBounds(ZelGlContext context, ZelMesh mesh, GLint positionAttribute);

/// Lights beyond this many of a kind get no uniforms (the shaders' arrays hold this many).
constexpr int ZelSceneRenderer_maximumLightsPerKind = 20;

// The GL state cache: every change goes through it and reaches the context only when it differs.

/// Forgets the cache and sets the context to the frame's start state.
void ZelSceneRenderer_beginGlState(ZelSceneRenderer renderer);
/// Puts the context back at the frame's start state (only what differs).
void ZelSceneRenderer_restoreGlState(ZelSceneRenderer renderer);
void ZelSceneRenderer_setDepthMask(ZelSceneRenderer renderer, bool depthMask);
void ZelSceneRenderer_setDepthTest(ZelSceneRenderer renderer, bool depthTest);
void ZelSceneRenderer_setCullFace(ZelSceneRenderer renderer, bool cullFace);
void ZelSceneRenderer_setCullFaceMode(ZelSceneRenderer renderer, GLenum mode);
void ZelSceneRenderer_setBlendFunction(ZelSceneRenderer renderer, GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha,
                                       GLenum dstAlpha);
void ZelSceneRenderer_setBlendEquation(ZelSceneRenderer renderer, GLenum rgb, GLenum alpha);
void ZelSceneRenderer_setSampleAlphaToCoverage(ZelSceneRenderer renderer, bool enabled);
void ZelSceneRenderer_setSampleAlphaToOne(ZelSceneRenderer renderer, bool enabled);
/// The depth test, blend function and equation of a blend mode.
void ZelSceneRenderer_setBlendMode(ZelSceneRenderer renderer, ZelBlendMode blendMode);

// Cameras, projection and vignette (ulv/ZelSceneRendererUlv.cpp).

/// Chooses the camera from the adopted tree (or the default camera).
void ZelSceneRenderer_findCameraOrDefault(ZelSceneRenderer renderer);
/// Fills projectionMatrix and cameraMatrixInverse from the camera and the viewport.
void ZelSceneRenderer_regenerateProjectionMatrixInternal(ZelSceneRenderer renderer);
/// Fills projectionMatrix for a fisheye camera.
void ZelSceneRendererUlv_generateFisheyeProjectionMatrix(ZelSceneRenderer renderer, ZelSceneObject camera,
                                                         float aspectRatio);
/// Makes the vignette's shader and quad (at make).
void ZelSceneRendererUlv_init(ZelSceneRenderer renderer, ZelGlContext context);
/// Draws the vignette of the fisheye camera over the frame.
void ZelSceneRendererUlv_drawVignette(ZelSceneRenderer renderer, ZelGlContext context);
/// The vignette's radii, in viewport widths from the frame's centre.
void ZelSceneRendererUlv_getVignetteRadii(float vignetteWidth, float vignetteSharpness, uint32_t viewportWidth,
                                          float *innerRadius, float *outerRadius);
/// Lets go of the vignette's values and vertex array.
void ZelSceneRendererUlv_fini(ZelSceneRenderer renderer, ZelGlContext context);

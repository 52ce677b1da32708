/*
 * Turns CGL pixel-format attribute numbers and renderer ids into readable names by linear search
 * of fixed tables, with an "unknown" text for any value not listed. The diff walks a fixed list of
 * attributes, reads each from both formats through ZelGlPixelFormat_describe, and logs every
 * mismatch or read error. Each returned text is allocated with strdup, and the caller frees it
 * with free.
 */
#include "library/ZelCglPixelFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelCglPixelFormat, "{\"title\":\"ZelCglPixelFormat\"}")

namespace {

// Pairs a number with the text shown for it.
struct Name
{
    int value;
    const char *text;
};

// Searched in order, and the first matching value wins; a number not listed gets an "unknown"
// text.
const Name attributeNames[] = {
    {1, "kCGLPFAAllRenderers"},
    {3, "kCGLPFATripleBuffer"},
    {5, "kCGLPFADoubleBuffer"},
    {6, "kCGLPFAStereo"},
    {7, "kCGLPFAAuxBuffers"},
    {8, "kCGLPFAColorSize"},
    {11, "kCGLPFAAlphaSize"},
    {12, "kCGLPFADepthSize"},
    {13, "kCGLPFAStencilSize"},
    {14, "kCGLPFAAccumSize"},
    {51, "kCGLPFAMinimumPolicy"},
    {52, "kCGLPFAMaximumPolicy"},
    {53, "kCGLPFAOffScreen"},
    {54, "kCGLPFAFullScreen"},
    {55, "kCGLPFASampleBuffers"},
    {56, "kCGLPFASamples"},
    {57, "kCGLPFAAuxDepthStencil"},
    {58, "kCGLPFAColorFloat"},
    {59, "kCGLPFAMultisample"},
    {60, "kCGLPFASupersample"},
    {61, "kCGLPFASampleAlpha"},
    {70, "kCGLPFARendererID"},
    {71, "kCGLPFASingleRenderer"},
    {72, "kCGLPFANoRecovery"},
    {73, "kCGLPFAAccelerated"},
    {74, "kCGLPFAClosestPolicy"},
    {75, "kCGLPFARobust"},
    {76, "kCGLPFABackingStore"},
    {77, "kCGLPFABackingVolatile"},
    {78, "kCGLPFAMPSafe"},
    {80, "kCGLPFAWindow"},
    {81, "kCGLPFAMultiScreen"},
    {83, "kCGLPFACompliant"},
    {84, "kCGLPFADisplayMask"},
    {90, "kCGLPFAPBuffer"},
    {91, "kCGLPFARemotePBuffer"},
    {96, "kCGLPFAAllowOfflineRenderers"},
    {97, "kCGLPFAAcceleratedCompute"},
    {99, "kCGLPFAOpenGLProfile"},
    {101, "kCGLPFASupportsAutomaticGraphicsSwitching"},
    {128, "kCGLPFAVirtualScreenCount"},
};

// The attributes that a comparison reads, in the order it reads them.
const int comparedAttributes[] = {1,  3,  5,  8,  11, 12, 13, 51, 52,  55, 56, 58, 59, 60, 61, 70, 72, 73, 74, 76,
                                  77, 84, 96, 97, 99, 101, 7, 14, 57, 6,  53, 80, 83, 90, 91, 71, 75, 78, 81, 54};

// Keyed by ids after masking: the lookup masks the id first and then compares it with each value.
const Name rendererNames[] = {
    {0x20400, "Apple Software Renderer (GenericFloat)"},
    {0x20600, "Apple Software Renderer (AppleSW)"},
    {0x21000, "ATI Rage 128"},
    {0x21200, "ATI Radeon"},
    {0x21400, "ATI Rage Pro"},
    {0x21600, "ATI Radeon 8500"},
    {0x21800, "ATI Radeon 9700"},
    {0x21900, "ATI Radeon X1xxx"},
    {0x21a00, "ATI Radeon HD 2xxx/4xxx"},
    {0x21b00, "ATI Radeon HD 5xxx/6xxx"},
    {0x21c00, "ATI Radeon HD 7xxx"},
    {0x21d00, "AMD Radeon X5000"},
    {0x21e00, "AMD Radeon X6000"},
    {0x22000, "NVIDIA GeForce 2MX/4MX"},
    {0x22200, "NVIDIA GeForce 3/4Ti"},
    {0x22400, "NVIDIA GeForce 5xxx/6xxx/7xxx or Quadro FX 4500"},
    {0x22600, "NVIDIA GeForce 8xxx/9xxx/1xx/2xx/3xx or Quadro 4800"},
    {0x22700, "NVIDIA GeForce 6xx or Quadro 4000/K5000"},
    {0x23000, "VTBladeXP2"},
    {0x24000, "Intel GMA 950"},
    {0x24200, "Intel X3100"},
    {0x24300, "Intel HD 3000"},
    {0x24400, "Intel HD 4000"},
    {0x24500, "Intel HD 5000 (Iris)"},
    {0x27f00, "Apple Silicon"},
    {0x40000, "Mesa 3DFX"},
};

// The renderer-id bits that name a renderer family.
constexpr int rendererIdMatchingMask = 0xfe7f00;

// Formats one integer into a 64-byte buffer, truncating longer output, and returns a heap copy for
// the caller to free.
char *format(const char *pattern, int value)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, pattern, value);
    return strdup(buffer);
}

}  // namespace

char *ZelCglPixelFormat_getAttributeText(int attribute)
{
    for (const Name &n : attributeNames)
        if (n.value == attribute)
            return strdup(n.text);
    // An unlisted attribute keeps its number in the text: 2 gives "unknown (2)".
    return format("unknown (%d)", attribute);
}

void ZelCglPixelFormat_logDiff(ZelGlPixelFormat a, ZelGlPixelFormat b)
{
    ZelLogHere("CGLPixelFormat differences:");
    bool anyDifference = false;
    for (int attribute : comparedAttributes)
    {
        char *name = ZelCglPixelFormat_getAttributeText(attribute);
        ZelDeferCleanup(free(name));
        int valueA = 0, valueB = 0;
        // The second format is read only after the first read succeeds, always with 0 as the
        // second argument; an error from either logs the attribute and moves on without counting
        // as a difference.
        int error = ZelGlPixelFormat_describe(a, 0, attribute, &valueA);
        if (error == ZelGlError_none)
            error = ZelGlPixelFormat_describe(b, 0, attribute, &valueB);
        if (error != ZelGlError_none)
        {
            ZelLogHere("\tError retrieving PFA %s: %s", name, ZelGl_errorString(error));
            continue;
        }
        if (valueA != valueB)
        {
            // %30s right-aligns the attribute name in 30 columns, so the values line up.
            ZelLogHere("\t%30s: %d vs %d", name, valueA, valueB);
            anyDifference = true;
        }
    }
    // "(none)" is also logged when every read failed, since errors never set anyDifference.
    if (!anyDifference)
        ZelLogHere("\t(none)");
}

char *ZelCglRenderer_getText(int rendererId)
{
    // Keeps only the family bits: the low byte and bit 16 are cleared, so 0x24412 becomes 0x24400
    // and finds the entry for that value.
    int masked = rendererId & rendererIdMatchingMask;
    for (const Name &n : rendererNames)
        if (n.value == masked)
            return strdup(n.text);
    // The unknown text shows the masked id, not the one passed: 0x10001 masks to 0 and gives
    // "unknown (0x0)".
    return format("unknown (0x%x)", masked);
}

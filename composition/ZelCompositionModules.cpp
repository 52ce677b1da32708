// The composition modules of the program: each one's graph is built in from
// composition/<module key>/*.json, and its composition-level functions come from its own
// source (ZEL_COMPOSITION_MODULE_FUNCTIONS). One line per module.
#include "composition/engine/ZelCompositionEngine.h"

struct ZelCompositionModuleEntry
{
    const char *moduleKey;
    ZelCompositionModuleFunctions (*functions)(void);
};

ZelCompositionModuleFunctions key_shift_noshift__compositionFunctions();
ZelCompositionModuleFunctions keyhamdler__compositionFunctions();
ZelCompositionModuleFunctions keyhamdler_int__compositionFunctions();
ZelCompositionModuleFunctions keyhamdler_1minus1__compositionFunctions();
ZelCompositionModuleFunctions QuillanezAdiREx86_64__compositionFunctions();

extern const ZelCompositionModuleEntry zelCompositionModules[] = {
    {"key_shift_noshift", key_shift_noshift__compositionFunctions},
    {"keyhamdler", keyhamdler__compositionFunctions},
    {"keyhamdler_int", keyhamdler_int__compositionFunctions},
    {"keyhamdler_1minus1", keyhamdler_1minus1__compositionFunctions},
    {"QuillanezAdiREx86_64", QuillanezAdiREx86_64__compositionFunctions},
    {nullptr, nullptr},
};

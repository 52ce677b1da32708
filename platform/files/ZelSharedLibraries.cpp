/*
 * Opens each named library in turn with immediate binding and stops at the first that fails; that
 * dlerror text becomes the failure, and from then on every lookUp answers null.
 */
#include "platform/files/ZelSharedLibraries.h"

#include <dlfcn.h>

ZelSharedLibraries::ZelSharedLibraries(std::initializer_list<const char *> names)
{
    for (const char *name : names)
    {
        void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            why = dlerror();
            return;
        }
        handles.push_back(handle);
    }
}

void *ZelSharedLibraries::lookUp(const char *name)
{
    if (!why.empty())
        return nullptr;
    for (void *handle : handles)
        if (void *found = dlsym(handle, name))
            return found;
    why = std::string("no function ") + name;
    return nullptr;
}

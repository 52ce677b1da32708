#pragma once
// Shared libraries opened when first needed rather than linked with the program: libraries that
// only some uses need (recording a movie, fetching over HTTP, showing a save panel) and whose
// loading, with all they link in turn, would cost every start of the application.
#include <initializer_list>
#include <string>
#include <vector>

class ZelSharedLibraries
{
public:
    /// Opens the libraries, by their file names with the major version; they stay open for the
    /// process's life.
    explicit ZelSharedLibraries(std::initializer_list<const char *> names);

    /// Sets `pointer` to the function `name` from the first of the libraries that has it.
    template <class Pointer>
    bool find(Pointer &pointer, const char *name)
    {
        pointer = reinterpret_cast<Pointer>(lookUp(name));
        return pointer != nullptr;
    }

    /// Why a library could not be opened or a function was not found; empty while all went well.
    const std::string &failure() const { return why; }

private:
    void *lookUp(const char *name);

    std::vector<void *> handles;
    std::string why;
};

/// A table of a library's functions is a struct with one pointer per function, declared from the
/// list macro of their names: `struct Table { LIST(ZEL_SHARED_LIBRARY_POINTER) };`. Where the
/// opened `libraries` and the `table` are in scope, `libraries.failure().empty()
/// LIST(ZEL_SHARED_LIBRARY_FIND)` finds every function, and says whether all were found.
#define ZEL_SHARED_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define ZEL_SHARED_LIBRARY_FIND(name) &&libraries.find(table.name, #name)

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
/// list macro of their names: `struct Table { LIST(ZEL_SHARED_LIBRARY_POINTER) };`. In a function
/// given the opened `libraries` and the `table`, `return true LIST(ZEL_SHARED_LIBRARY_FIND);`
/// finds every function, and says whether all were found.
#define ZEL_SHARED_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define ZEL_SHARED_LIBRARY_FIND(name) &&libraries.find(table.name, #name)

/// The table of functions of the named libraries, opened and filled by `fill(libraries, table)`
/// at the first call and kept for the process's life. NULL when a library or a function is
/// missing: they are looked for once, and `report(why)` is called at every call that answers
/// NULL, so that each use that cannot go on says why.
template <class Table, class Fill, class Report>
const Table *ZelSharedLibraries_table(std::initializer_list<const char *> names, Fill fill, Report report)
{
    struct Loaded
    {
        const Table *table;
        std::string failure;
    };
    static const Loaded loaded = [&]() -> Loaded {
        static ZelSharedLibraries libraries(names);
        static Table table;
        if (libraries.failure().empty() && fill(libraries, table))
            return {&table, ""};
        return {nullptr, libraries.failure()};
    }();
    if (!loaded.table)
        report(loaded.failure.c_str());
    return loaded.table;
}

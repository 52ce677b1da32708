#pragma once
// Reference-counting heap: every heap value (texts, lists, images, ...) is registered here
// with its destructor when it is made, retained by each holder and released when let go.
#include <cstdint>

extern "C" {

typedef void (*ZelDestructor)(void *);

/// Registers a newly made value with no reference yet. The destructor runs once, when the
/// last reference goes. `file`, `line`, `func` and `label` only serve diagnosis.
int ZelRegisterF(const void *pointer, ZelDestructor destructor, const char *file, unsigned int line,
                 const char *func, const char *label);

/// One reference more. NULL and pointers that were never registered are ignored.
int ZelRetain(const void *pointer);

/// One reference less; the last one (or a release of a value nobody retained) destroys the
/// value. The destructor runs outside the heap's locks. NULL and unknown pointers are ignored.
int ZelRelease(const void *pointer);

/// Marks a registered value as held for the life of the process (a singleton): it is never
/// destroyed, whatever its count, and no longer counted among the live values.
void ZelHeap_makePermanent(const void *pointer);

/// The number of registered values not yet destroyed, singletons left out (for leak tests).
uint64_t ZelHeap_getLiveCount(void);

/// The reference count of a registered value, or -1 when it is not registered.
int64_t ZelHeap_getReferenceCount(const void *pointer);

/// Whether the pointer is a registered, live value.
bool ZelHeap_isRegistered(const void *pointer);
}

namespace ZelHeapDetail {

template <class F>
struct DestructorArgument
{
    static_assert(sizeof(F) == 0, "a heap destructor takes one pointer and returns nothing");
};
template <class T>
struct DestructorArgument<void (*)(T *)>
{
    using Type = T *;
};
template <class T>
struct DestructorArgument<void (*)(T *) noexcept>
{
    using Type = T *;
};

/// Calls a destructor (a function, or a lambda that captures nothing) with the value as the
/// pointer type it takes: calling a typed function through a ZelDestructor pointer would be
/// undefined behaviour.
template <class F>
void destroyAs(F destructor, void *value)
{
    destructor(static_cast<typename DestructorArgument<decltype(+destructor)>::Type>(value));
}

}  // namespace ZelHeapDetail

/// Registers a value with its destructor: a function or a lambda that captures nothing, taking
/// `void *` or the value's own pointer type. It is called through a `void *` wrapper.
#define ZelRegister(pointer, destructor, label)                                                                 \
    ZelRegisterF((pointer), [](void *value) { ZelHeapDetail::destroyAs(destructor, value); }, __FILE__, __LINE__, \
                 __func__, (label))

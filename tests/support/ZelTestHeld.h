#pragma once
// Needs nothing but the heap, so that programs without GoogleTest (the fuzz targets) hold
// values the same way.
#include "floor/heap/ZelHeap.h"

/// Holds a heap value for the scope (a list, mostly): one reference from when it is made until
/// it goes. It reads as the value it holds.
///
///     ZelTestHeld<ZelList_ZelReal> list(ZelListCreate_ZelReal());
///     ZelListAppendValue_ZelReal(list, 1);
template <class T>
class ZelTestHeld
{
public:
    explicit ZelTestHeld(T value) : value(value) { ZelRetain(value); }
    ~ZelTestHeld() { ZelRelease(value); }
    ZelTestHeld(const ZelTestHeld &) = delete;
    ZelTestHeld &operator=(const ZelTestHeld &) = delete;
    operator T() const { return value; }
    T get() const { return value; }

private:
    T value;
};

#pragma once
// An output port's slot as a composition keeps it: the class stores into `*slot()`; `settle()`
// does what the caller does after the call (retain what is there now, release what was there
// before); the slot releases its value when it goes.
#include <string>
#include <vector>

#include "type/ZelData.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

template <class T, void (*Retain)(T), void (*Release)(T)>
class ZelOutputSlot
{
public:
    ZelOutputSlot() = default;
    explicit ZelOutputSlot(T initial) : value(initial)
    {
        Retain(value);
    }
    ZelOutputSlot(const ZelOutputSlot &) = delete;
    ~ZelOutputSlot()
    {
        Release(value);
    }

    T *slot()
    {
        before = value;
        return &value;
    }
    void settle()
    {
        Retain(value);
        Release(before);
        before = value;
    }
    T value{};

private:
    T before{};
};

using ZelTextSlot = ZelOutputSlot<ZelText, ZelText_retain, ZelText_release>;
using ZelTextListSlot = ZelOutputSlot<ZelList_ZelText, ZelList_ZelText_retain, ZelList_ZelText_release>;
using ZelRealListSlot = ZelOutputSlot<ZelList_ZelReal, ZelList_ZelReal_retain, ZelList_ZelReal_release>;
using ZelDataSlot = ZelOutputSlot<ZelData, ZelData_retain, ZelData_release>;

/// The texts of a text list, NULL items as "<null>".
inline std::vector<std::string> ZelTest_texts(ZelList_ZelText list)
{
    std::vector<std::string> texts;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(list); ++i)
    {
        ZelText t = ZelListGetValue_ZelText(list, i);
        texts.push_back(t ? t : "<null>");
    }
    return texts;
}

/// A new text list of the texts, retained for the caller (release it).
inline ZelList_ZelText ZelTest_makeTextList(const std::vector<const char *> &texts)
{
    ZelList_ZelText list = ZelListCreate_ZelText();
    for (const char *t : texts)
        ZelListAppendValue_ZelText(list, t ? ZelText_make(t) : nullptr);
    ZelList_ZelText_retain(list);
    return list;
}

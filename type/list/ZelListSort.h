#pragma once
// The lists' sort, apart from the template so that what it decides can be checked on its own.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ZelListDetail {

/// Bottom-up merge sort over runs first put in order by insertion: stable, and safe with any
/// comparison (a NaN field or a partial order never makes it read outside the list or loop).
template <class E, class Less>
void mergeSort(std::vector<E> &items, Less less)
{
    size_t n = items.size();
    if (n < 2)
        return;
    constexpr size_t run = 8;
    for (size_t lo = 0; lo < n; lo += run)
    {
        size_t hi = std::min(lo + run, n);
        for (size_t i = lo + 1; i < hi; ++i)
        {
            E item = std::move(items[i]);
            size_t j = i;
            for (; j > lo && less(item, items[j - 1]); --j)
                items[j] = std::move(items[j - 1]);
            items[j] = std::move(item);
        }
    }
    if (n <= run)
        return;
    std::vector<E> buffer(n);
    E *from = items.data(), *to = buffer.data();
    for (size_t width = run; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            const E *i = from + lo, *mid = from + std::min(lo + width, n);
            const E *j = mid, *hi = from + std::min(lo + 2 * width, n);
            E *k = to + lo;
            while (i < mid && j < hi)
                *k++ = less(*j, *i) ? *j++ : *i++;
            while (i < mid)
                *k++ = *i++;
            while (j < hi)
                *k++ = *j++;
        }
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(buffer);
}

}  // namespace ZelListDetail

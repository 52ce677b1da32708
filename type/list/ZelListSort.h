#pragma once
// The lists' sort, apart from the template so that what it decides can be checked on its own.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ZelListDetail {

/// Bottom-up merge sort: stable, and safe with any comparison (a NaN field or a partial order
/// never makes it read outside the list or loop).
template <class E, class Less>
void mergeSort(std::vector<E> &items, Less less)
{
    size_t n = items.size();
    if (n < 2)
        return;
    std::vector<E> buffer(n);
    std::vector<E> *from = &items, *to = &buffer;
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                (*to)[k++] = less((*from)[j], (*from)[i]) ? (*from)[j++] : (*from)[i++];
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(buffer);
}

}  // namespace ZelListDetail

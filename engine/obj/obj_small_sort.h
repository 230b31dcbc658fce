// The object library's sorts of small arrays (draw-item orders, light
// candidates, object lists of the skin passes).
//
// objSmallSort: up to 100 elements an exchange sort (for each position,
// every later element that comes before it is swapped into it); above that
// a heap sort over the 1-based array (the larger child is the second when
// the first comes before it), then a check of adjacent pairs that falls
// back to the exchange sort when any pair is out of order.
//
// objSortUnlessOrdered: adjacent pairs are compared first and nothing is
// done when all are in order; otherwise the same heap sort, with no check
// afterwards.
#pragma once

#include <cstddef>
#include <utility>

// less(a, b): a comes strictly before b.
template <class T, class LESS>
void objSmallHeapSort(T* a, size_t n, LESS less)
{
    if (n <= 1)
        return;
    auto at = [a](size_t k) -> T& { return a[k - 1]; };
    auto siftDown = [&](size_t k, size_t size) {
        while (2 * k <= size) {
            size_t child = 2 * k;
            if (child + 1 <= size && less(at(child), at(child + 1)))
                ++child;
            if (!less(at(k), at(child)))
                break;
            std::swap(at(k), at(child));
            k = child;
        }
    };
    for (size_t k = n; k >= 1; --k)
        siftDown(k, n);
    for (size_t size = n; size > 1; --size) {
        std::swap(at(1), at(size));
        siftDown(1, size - 1);
    }
}

// Whether no adjacent pair of a is out of order.
template <class T, class LESS>
bool objIsSmallSorted(const T* a, size_t n, LESS less)
{
    for (size_t k = 1; k < n; ++k)
        if (less(a[k], a[k - 1]))
            return false;
    return true;
}

template <class T, class LESS>
void objSmallSort(T* a, size_t n, LESS less)
{
    if (n <= 1)
        return;
    auto exchange = [&] {
        for (size_t i = 1; i < n; ++i)
            for (size_t j = i; j < n; ++j)
                if (less(a[j], a[i - 1]))
                    std::swap(a[j], a[i - 1]);
    };
    if (n <= 100) {
        exchange();
        return;
    }
    objSmallHeapSort(a, n, less);
    if (!objIsSmallSorted(a, n, less))
        exchange();
}

template <class T, class LESS>
void objSortUnlessOrdered(T* a, size_t n, LESS less)
{
    if (!objIsSmallSorted(a, n, less))
        objSmallHeapSort(a, n, less);
}

// The sorts of runtime values: insertion sort for short runs (stable), an
// introspective sort above a threshold (no order among equal elements) and
// a merge sort (stable at any length). Comparisons may run script code
// (operator<) and need not be a strict weak order (NaN rules, user
// operators): every scan is bounded by the range, so an inconsistent
// comparison gives some order, never a read outside the range.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zolv::runtime {

template <class T, class Less> void insertionSort(T *first, T *last, Less &less) {
  for (T *i = first + 1; i < last; ++i) {
    T value = std::move(*i);
    T *j = i;
    while (j > first && less(value, *(j - 1))) {
      *j = std::move(*(j - 1));
      --j;
    }
    *j = std::move(value);
  }
}

namespace sort_detail {

template <class T, class Less> void siftDown(T *first, std::ptrdiff_t root, std::ptrdiff_t count, Less &less) {
  for (;;) {
    std::ptrdiff_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && less(first[child], first[child + 1])) ++child;
    if (!less(first[root], first[child])) return;
    std::swap(first[root], first[child]);
    root = child;
  }
}

template <class T, class Less> void heapSort(T *first, T *last, Less &less) {
  const std::ptrdiff_t count = last - first;
  for (std::ptrdiff_t i = count / 2 - 1; i >= 0; --i) siftDown(first, i, count, less);
  for (std::ptrdiff_t end = count - 1; end > 0; --end) {
    std::swap(first[0], first[end]);
    siftDown(first, 0, end, less);
  }
}

template <class T, class Less> void introSortLoop(T *first, T *last, int depth, Less &less) {
  while (last - first > 16) {
    if (depth-- == 0) {
      heapSort(first, last, less);
      return;
    }
    // Median of three to the front, then a bounded Hoare partition.
    T *middle = first + (last - first) / 2;
    if (less(*middle, *first)) std::swap(*middle, *first);
    if (less(*(last - 1), *middle)) std::swap(*(last - 1), *middle);
    if (less(*middle, *first)) std::swap(*middle, *first);
    std::swap(*first, *middle);
    const T pivot = *first;
    T *i = first;
    T *j = last;
    for (;;) {
      do ++i; while (i < last && less(*i, pivot));
      do --j; while (j > first && less(pivot, *j));
      if (i >= j) break;
      std::swap(*i, *j);
    }
    std::swap(*first, *j);
    introSortLoop(j + 1, last, depth, less);
    last = j;
  }
  insertionSort(first, last, less);
}

} // namespace sort_detail

template <class T, class Less> void introSort(T *first, T *last, Less less) {
  int depth = 0;
  for (std::ptrdiff_t n = last - first; n > 1; n >>= 1) depth += 2;
  sort_detail::introSortLoop(first, last, depth, less);
}

// Insertion sort up to `threshold` elements, the introspective sort above.
template <class T, class Less> void sortWithThreshold(T *first, T *last, std::ptrdiff_t threshold, Less less) {
  if (last - first <= threshold) insertionSort(first, last, less);
  else introSort(first, last, less);
}

// A stable sort: insertion-sorted runs of 16, then merges that alternate
// between the range and `scratch` (room for as many elements as the range).
// A merge takes the left element unless the right one is strictly less, so
// equal elements keep their order.
template <class T, class Less> void stableSort(T *first, T *last, T *scratch, Less less) {
  constexpr std::ptrdiff_t kRun = 16;
  const std::ptrdiff_t count = last - first;
  for (std::ptrdiff_t start = 0; start < count; start += kRun)
    insertionSort(first + start, first + std::min(start + kRun, count), less);
  T *from = first;
  T *to = scratch;
  for (std::ptrdiff_t width = kRun; width < count; width *= 2) {
    for (std::ptrdiff_t start = 0; start < count; start += 2 * width) {
      const std::ptrdiff_t middle = std::min(start + width, count);
      const std::ptrdiff_t end = std::min(start + 2 * width, count);
      std::ptrdiff_t left = start;
      std::ptrdiff_t right = middle;
      std::ptrdiff_t out = start;
      while (left < middle && right < end) to[out++] = less(from[right], from[left]) ? from[right++] : from[left++];
      while (left < middle) to[out++] = from[left++];
      while (right < end) to[out++] = from[right++];
    }
    std::swap(from, to);
  }
  if (from != first)
    for (std::ptrdiff_t i = 0; i < count; ++i) first[i] = from[i];
}

} // namespace zolv::runtime

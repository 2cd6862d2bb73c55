// The visible parts of window edges, for thousands of windows.
//
// A window's top edge (or underside) is hidden where a window in front of it
// covers that height. Testing every window against every window in front is
// quadratic: 2000 windows took 420 ms a frame. Instead the edges are answered
// in order of height while a sweep keeps the windows that span the current
// height in a segment tree over x; each tree node keeps the indices of the
// windows covering it, and a query for window j descends only into nodes that
// that are neither wholly hidden by windows in front of j nor wholly visible,
// so each edge costs O(log n) per boundary between its hidden and visible parts.
#pragma once

#include <cstdint>
#include <vector>

namespace nivora::detail {

struct Interval {
  float x0;
  float x1;
};

// The horizontal extents of the windows (front to back), clipped to 0..width.
class CoverTree {
public:
  // `xs` are the sorted, unique x coordinates every interval and query starts or ends on.
  // Keeps the storage of earlier uses, so a steady desktop does not allocate.
  void reset(const std::vector<float>& xs, std::size_t windows);
  // Each window is added at most once and removed at most once per reset.
  void add(const Interval& span, std::uint32_t window);
  void remove(const Interval& span, std::uint32_t window);
  // Appends the parts of `span` that no window with index below `window` covers,
  // left to right, adjacent pieces joined.
  void visible(const Interval& span, std::uint32_t window, std::vector<Interval>& out) const;

private:
  static constexpr std::uint32_t NONE = UINT32_MAX;
  void update(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b, std::uint32_t window,
              bool adding);
  void collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b, std::uint32_t window,
               std::vector<Interval>& out) const;
  std::size_t leaf_of(float x) const;

  std::uint32_t covering_min(std::size_t node);

  std::vector<float> xs_;
  // Windows covering the whole node, as a min-heap; removed windows leave lazily.
  std::vector<std::vector<std::uint32_t>> covering_;
  std::vector<std::uint32_t> node_min_;     // smallest live index in covering_
  std::vector<std::uint32_t> subtree_min_;  // smallest index covering any part of the node
  // Over the node's elementary intervals, the largest of each one's smallest covering index
  // (counting covers at the node and below): below j means windows in front of j hide it all.
  std::vector<std::uint32_t> hidden_below_;
  std::vector<bool> removed_;
};

}  // namespace nivora::detail

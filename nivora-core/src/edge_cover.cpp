#include "edge_cover.h"

#include <algorithm>
#include <functional>

namespace nivora::detail {

void CoverTree::reset(const std::vector<float>& xs, std::size_t windows) {
  xs_ = xs;
  const std::size_t nodes = 4 * (xs_.size() > 1 ? xs_.size() - 1 : 1);
  if (covering_.size() < nodes) covering_.resize(nodes);
  for (std::size_t i = 0; i < nodes; ++i) covering_[i].clear();
  node_min_.assign(nodes, NONE);
  subtree_min_.assign(nodes, NONE);
  hidden_below_.assign(nodes, NONE);
  removed_.assign(windows, false);
}

std::uint32_t CoverTree::covering_min(std::size_t node) {
  auto& heap = covering_[node];
  while (!heap.empty() && removed_[heap.front()]) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    heap.pop_back();
  }
  return heap.empty() ? NONE : heap.front();
}

std::size_t CoverTree::leaf_of(float x) const {
  return static_cast<std::size_t>(std::lower_bound(xs_.begin(), xs_.end(), x) - xs_.begin());
}

void CoverTree::add(const Interval& span, std::uint32_t window) {
  const std::size_t a = leaf_of(span.x0), b = leaf_of(span.x1);
  if (a < b) update(1, 0, xs_.size() - 1, a, b, window, true);
}

void CoverTree::remove(const Interval& span, std::uint32_t window) {
  removed_[window] = true;
  const std::size_t a = leaf_of(span.x0), b = leaf_of(span.x1);
  if (a < b) update(1, 0, xs_.size() - 1, a, b, window, false);
}

// Node `node` spans the elementary intervals [lo, hi); the update covers [a, b).
void CoverTree::update(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b,
                       std::uint32_t window, bool adding) {
  if (b <= lo || hi <= a) return;
  if (a <= lo && hi <= b) {
    if (adding) {
      covering_[node].push_back(window);
      std::push_heap(covering_[node].begin(), covering_[node].end(), std::greater<>());
    }
    node_min_[node] = covering_min(node);
  } else {
    const std::size_t mid = (lo + hi) / 2;
    update(2 * node, lo, mid, a, b, window, adding);
    update(2 * node + 1, mid, hi, a, b, window, adding);
  }
  std::uint32_t m = node_min_[node];
  std::uint32_t hidden = node_min_[node];
  if (hi - lo > 1) {
    m = std::min({m, subtree_min_[2 * node], subtree_min_[2 * node + 1]});
    hidden = std::min(hidden, std::max(hidden_below_[2 * node], hidden_below_[2 * node + 1]));
  }
  subtree_min_[node] = m;
  hidden_below_[node] = hidden;
}

void CoverTree::visible(const Interval& span, std::uint32_t window, std::vector<Interval>& out) const {
  if (xs_.size() < 2 || !(span.x0 < span.x1)) return;
  const std::size_t a = leaf_of(span.x0), b = leaf_of(span.x1);
  if (a < b) collect(1, 0, xs_.size() - 1, a, b, window, out);
}

void CoverTree::collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b,
                        std::uint32_t window, std::vector<Interval>& out) const {
  if (b <= lo || hi <= a) return;
  if (hidden_below_[node] < window) return;  // wholly hidden
  if ((a <= lo && hi <= b && subtree_min_[node] >= window) || hi - lo == 1) {
    const float x0 = xs_[lo], x1 = xs_[hi];
    if (!out.empty() && out.back().x1 == x0) {
      out.back().x1 = x1;
    } else {
      out.push_back({x0, x1});
    }
    return;
  }
  const std::size_t mid = (lo + hi) / 2;
  collect(2 * node, lo, mid, a, b, window, out);
  collect(2 * node + 1, mid, hi, a, b, window, out);
}

}  // namespace nivora::detail

#include "nivora/core/grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nivora {

std::uint32_t grid_dimension(float length, float cell) {
  const float n = std::ceil(length / cell);
  if (!(n >= 1.0f)) return 1;
  return static_cast<std::uint32_t>(n);
}

ValueGrid::ValueGrid(float width, float height, float cell) { resize(width, height, cell); }

void ValueGrid::resize(float width, float height, float cell) {
  cell_ = cell;
  cols_ = grid_dimension(width, cell);
  rows_ = grid_dimension(height, cell);
  cells_.assign(static_cast<std::size_t>(cols_) * rows_, 0.0f);
}

float& ValueGrid::at(std::uint32_t col, std::uint32_t row) {
  if (col >= cols_ || row >= rows_) {
    std::fprintf(stderr, "ValueGrid: cell (%u, %u) outside %u x %u\n", col, row, cols_, rows_);
    std::abort();
  }
  return cells_[static_cast<std::size_t>(row) * cols_ + col];
}

float ValueGrid::at(std::uint32_t col, std::uint32_t row) const {
  return const_cast<ValueGrid*>(this)->at(col, row);
}

void ValueGrid::fill(float value) {
  for (float& c : cells_) c = value;
}

std::uint8_t grid_byte(float value) {
  const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;  // NaN → 0
  const float scaled = clamped * 255.0f + 0.5f;
  const auto truncated = static_cast<int>(scaled);
  return static_cast<std::uint8_t>(truncated > 255 ? 255 : truncated);
}

void grid_to_bytes(std::span<const float> cells, std::vector<std::uint8_t>& out) {
  out.resize(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) out[i] = grid_byte(cells[i]);
}

}  // namespace nivora

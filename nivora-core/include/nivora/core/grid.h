// A rectangular grid of float cells covering a layer, and its byte form for the GPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nivora {

class ValueGrid {
public:
  ValueGrid() = default;
  // cols = ceil(width / cell), rows = ceil(height / cell), each at least 1; cells zeroed.
  ValueGrid(float width, float height, float cell);
  void resize(float width, float height, float cell);

  std::uint32_t cols() const { return cols_; }
  std::uint32_t rows() const { return rows_; }
  float cell() const { return cell_; }
  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }

  // Checked access; an index outside the grid is a programming error and aborts.
  float& at(std::uint32_t col, std::uint32_t row);
  float at(std::uint32_t col, std::uint32_t row) const;
  float& operator[](std::size_t index) { return cells_[index]; }
  float operator[](std::size_t index) const { return cells_[index]; }

  // Centre of cell (col, row) in pixels.
  float centre_x(std::uint32_t col) const { return (static_cast<float>(col) + 0.5f) * cell_; }
  float centre_y(std::uint32_t row) const { return (static_cast<float>(row) + 0.5f) * cell_; }

  std::span<float> cells() { return cells_; }
  std::span<const float> cells() const { return cells_; }
  void fill(float value);

private:
  std::uint32_t cols_ = 0;
  std::uint32_t rows_ = 0;
  float cell_ = 1.0f;
  std::vector<float> cells_;
};

// Grid dimension for a length: ceil(length / cell), never below 1.
std::uint32_t grid_dimension(float length, float cell);

// One cell to a byte: clamp to 0..1 (NaN as 0), × 255, + 0.5, truncated.
std::uint8_t grid_byte(float value);
// Replaces `out` with the byte form of `cells` (capacity kept).
void grid_to_bytes(std::span<const float> cells, std::vector<std::uint8_t>& out);

}  // namespace nivora

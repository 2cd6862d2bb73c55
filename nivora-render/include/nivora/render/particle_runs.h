// The frame's instances as runs of consecutive instances drawn by one particle
// program. Each shape has a program of its own (a software rasteriser runs every
// shape a program holds for every pixel); cutting the instance list only where the
// program changes keeps the drawing order, and so the blending, of one draw.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nivora/core/frame.h"

namespace nivora::render {

struct ParticleRun {
  std::uint32_t program = 0;  // see particle_program
  std::uint32_t first = 0;    // index of the run's first instance
  std::uint32_t count = 0;
};

// Fills `runs` (emptied first; its storage is reused) with the runs of `instances`,
// in order, each as long as the next instances share its program.
void plan_particle_runs(std::span<const Instance> instances, std::vector<ParticleRun>& runs);

}  // namespace nivora::render

/*
 * Splits a list of instances into runs of consecutive instances that are drawn by the same
 * particle program.
 */
#include "nivora/render/particle_runs.h"

#include "nivora/render/shader_program.h"

namespace nivora::render {

// Only neighbours merge, so programs A, A, B, A give the runs {A,0,2}, {B,2,1} and {A,3,1}.
void plan_particle_runs(std::span<const Instance> instances, std::vector<ParticleRun>& runs) {
  runs.clear();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const std::uint32_t program = particle_program(instances[i].shape);
    if (!runs.empty() && runs.back().program == program) {
      ++runs.back().count;
    } else {
      runs.push_back({program, static_cast<std::uint32_t>(i), 1});
    }
  }
}

}  // namespace nivora::render

#include "nivora/render/particle_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nivora/render/shader_program.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t UNKNOWN = shape::COUNT + 5;  // an id no shape has

std::vector<Instance> instances_of(const std::vector<std::uint32_t>& shapes) {
  std::vector<Instance> instances(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) instances[i].shape = shapes[i];
  return instances;
}

std::string text_of(const std::vector<ParticleRun>& runs) {
  std::string text;
  for (const ParticleRun& r : runs) {
    text += std::to_string(r.program) + "@" + std::to_string(r.first) + "x" + std::to_string(r.count) + " ";
  }
  return text;
}

struct RunCase {
  const char* name;
  std::vector<std::uint32_t> shapes;
  std::vector<ParticleRun> runs;
};

TEST(ParticleRuns, CutTheInstancesOnlyWhereTheProgramChangesAndKeepTheirOrder) {
  const std::uint32_t seed = shape::SEED;
  const std::uint32_t flake = shape::FLAKE;
  const std::uint32_t droplet = shape::DROPLET;
  const std::vector<RunCase> cases = {
      {"empty frame", {}, {}},
      {"one instance", {flake}, {{flake, 0, 1}}},
      {"one shape throughout", {seed, seed, seed}, {{seed, 0, 3}}},
      {"each change of shape starts a run", {seed, seed, flake, droplet}, {{seed, 0, 2}, {flake, 2, 1}, {droplet, 3, 1}}},
      {"a shape coming back is a run of its own, after what lies between",
       {seed, flake, flake, seed}, {{seed, 0, 1}, {flake, 1, 2}, {seed, 3, 1}}},
      {"unknown ids join the droplets' run", {droplet, UNKNOWN, UNKNOWN + 1, droplet, seed},
       {{droplet, 0, 4}, {seed, 4, 1}}},
      {"the last shape id has its own program", {shape::COUNT - 1, shape::COUNT},
       {{shape::COUNT - 1, 0, 1}, {droplet, 1, 1}}},
  };
  std::vector<ParticleRun> runs = {{7, 7, 7}};  // left over from an earlier frame
  for (const RunCase& c : cases) {
    const auto instances = instances_of(c.shapes);
    plan_particle_runs(instances, runs);
    EXPECT_EQ(text_of(runs), text_of(c.runs)) << c.name;
  }
}

}  // namespace
}  // namespace nivora::render

// Scenes that a hostile exporter could write to make a small file cost much time or memory, at a
// chosen size. Built with the SceneWriter, shared by the tests, the sample program (which writes
// them for measuring and as fuzz seeds) and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SceneWriter.h"

namespace vtest {

enum class HostileKind {
  // A light whose two colour gradients name one shader instance, whose knot list names a second
  // one many times, whose knot list names a third one as many times; that last instance holds
  // records of an unknown parameter name.
  kShaderFloodUnknown,
  // The same shape with a known knot parameter name (no console line per record).
  kShaderFanOut,
  // Nothing but empty Shader C4D lists.
  kEmptyShaderLists,
  // One shader and one triangle per material.
  kManyMaterials,
};

struct HostileScene {
  const char* name;  // file stem
  HostileKind kind;
};

// Every kind with its file stem.
const std::vector<HostileScene>& HostileScenes();

// A scene of the kind whose file holds about `bytes` bytes (a small fixed part at least).
SceneDesc MakeHostileScene(HostileKind kind, int64_t bytes);

}  // namespace vtest

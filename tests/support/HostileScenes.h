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

// Scenes of plausible shapes whose parts grow together with a count n, for measuring that an import
// costs in proportion to the scene. Each has one triangle per element on three shared points.
enum class ScalingKind {
  // n stories, classes, layers and elements; element i in story i, class i and layer i.
  kStoriesClassesLayers,
  // n stories, classes and elements on one layer, with one material; element i in story i and
  // class i.
  kStoriesClassesOneMaterial,
  // n cameras, each in a camera set of its own.
  kCamerasInOwnSets,
  // n layers with one element each.
  kLayers,
  // n element names with two elements each.
  kNamePairs,
  // n materials with one triangle each, on one element.
  kMaterials,
  // n elements of one name.
  kOneName,
  // n stories, classes, layers, elements and materials; element i in story i, class i and layer
  // i, its triangle of material i.
  kElementMaterials,
  // The same with material names of one length in Cyrillic letters.
  kCyrillicMaterials,
  // n materials with one triangle each, on one element, each with a texture of its own.
  kTexturedMaterials,
  // n elements of one name, each with one triangle and a lamp of its own.
  kLamps,
  // n stories, classes, materials and elements; element i in story i and class i, its triangle
  // of material i.
  kStoriesClassesMaterials,
};

SceneDesc MakeScalingScene(ScalingKind kind, int32_t n);

}  // namespace vtest

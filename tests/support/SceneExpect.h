// Compares what a Loader holds after ReadSceneFile with the description the SceneWriter wrote,
// applying the reader's rules independently: scaling, radians, the exchanged components of box and
// element positions, UV scale and sign, light kind codes, fan triangulation of n-gons, the runtime
// counts, and the fields that older versions do not carry.
#pragma once

#include "HostPrinters.h"
#include "SceneWriter.h"
#include "VORPA_import_c4d_Loader.h"

namespace vtest {

// Adds GoogleTest failures for every difference.
void ExpectLoaderHolds(const SceneDesc& scene, const Loader& loader, double scale, double uvScale);

}  // namespace vtest

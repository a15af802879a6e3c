// The module's four tag types: the settings tag on an import's root, the marker on the objects an
// import makes, and the no-sort and no-update markers the user sets.
#pragma once

#include "c4d.h"

class VorpaTag : public TagData {};
class NewNullTag : public TagData {};
class SortTag : public TagData {};
class UpdateTag : public TagData {};

// Allocators handed to the tag registrations; null when allocation fails.
NodeData* AllocVorpaTag();
NodeData* AllocNewNullTag();
NodeData* AllocSortTag();
NodeData* AllocUpdateTag();

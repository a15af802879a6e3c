/*
 * Allocators for the four tag registrations, each using the host's zeroing allocator.
 */
#include "VORPA_import_c4d_Tags.h"

NodeData* AllocVorpaTag() { return NewObjClear<VorpaTag>(); }

NodeData* AllocNewNullTag() { return NewObjClear<NewNullTag>(); }

NodeData* AllocSortTag() { return NewObjClear<SortTag>(); }

NodeData* AllocUpdateTag() { return NewObjClear<UpdateTag>(); }

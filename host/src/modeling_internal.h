// The modeling commands, one source file each; SendModelingCommand (modeling.cpp) dispatches.
#pragma once

#include "c4d_container.h"
#include "c4d_objects.h"

namespace vorpa::host::detail {
// Each answers the command's success; bc may be null (the command's defaults).
Bool RunOptimize(PolygonObject& op, const BaseContainer* bc);
Bool RunUntriangulate(PolygonObject& op, const BaseContainer* bc);
Bool RunAlignNormals(PolygonObject& op, const BaseContainer* bc);
Bool RunBreakPhong(PolygonObject& op, const BaseContainer* bc);
}  // namespace vorpa::host::detail

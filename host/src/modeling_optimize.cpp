// Modeling command optimize (not yet built: answers success without changing the object).
#include "modeling_internal.h"

namespace vorpa::host::detail {
Bool RunOptimize(PolygonObject& op, const BaseContainer* bc) {
  (void)op;
  (void)bc;
  return true;
}
}  // namespace vorpa::host::detail

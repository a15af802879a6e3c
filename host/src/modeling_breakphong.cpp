// Modeling command breakphong (not yet built: answers success without changing the object).
#include "modeling_internal.h"

namespace vorpa::host::detail {
Bool RunBreakPhong(PolygonObject& op, const BaseContainer* bc) {
  (void)op;
  (void)bc;
  return true;
}
}  // namespace vorpa::host::detail

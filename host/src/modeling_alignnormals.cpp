// Modeling command alignnormals (not yet built: answers success without changing the object).
#include "modeling_internal.h"

namespace vorpa::host::detail {
Bool RunAlignNormals(PolygonObject& op, const BaseContainer* bc) {
  (void)op;
  (void)bc;
  return true;
}
}  // namespace vorpa::host::detail

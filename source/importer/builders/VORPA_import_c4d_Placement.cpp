#include "VORPA_import_c4d_Placement.h"

#include <cmath>

#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"

namespace {

// numerator / denominator, or 1 where that is not a finite number (a size of 0 in the scene): the
// element's frame then keeps that axis unscaled instead of turning its points into infinities.
Float SizeRatio(Float numerator, Float denominator) {
  const Float ratio = numerator / denominator;
  return std::isfinite(ratio) ? ratio : 1.0;
}

}  // namespace

const ElementRecord* ElementAt(const Loader* loader, Int32 element) {
  if (!loader || element < 0 || element >= loader->elementsRead) return nullptr;
  return &loader->elements[element];
}

ElementFrame::ElementFrame(const ElementRecord& element, Bool mirror)
    : origin(element.position),
      cosA(std::cos(element.angle)),
      sinA(std::sin(element.angle)),
      factor(SizeRatio(element.size2.x, element.size1.x),
             SizeRatio(element.size2.z, element.size1.z),
             SizeRatio(element.size2.y, element.size1.y)) {
  if (mirror && element.mirror) factor.x = -factor.x;
}

void PlaceAtElement(const Loader* loader, const ImportSettings* settings, BaseObject* op,
                    Int32 element, Bool mirror) {
  const ElementRecord* e = ElementAt(loader, element);
  if (!e || !op) return;
  Vector position = e->position;
  // The import's points leave out the scene centre only when it applies the offset.
  if (settings->applyOffset) position -= loader->sceneCentre;
  Vector scale(SizeRatio(e->size1.x, e->size2.x), SizeRatio(e->size1.z, e->size2.z),
               SizeRatio(e->size1.y, e->size2.y));
  if (mirror && e->mirror) scale.x = -scale.x;
  op->SetRelPos(position);
  op->SetRelRot(Vector(e->angle, 0.0, 0.0));
  op->SetRelScale(scale);
}

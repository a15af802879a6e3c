// Placement in a scene element's frame: the frame that takes a scene point into an element's own
// coordinates, and the placement of an object at an element.
#pragma once

#include "c4d.h"

class Loader;
struct ElementRecord;
struct ImportSettings;

// The element of an index, or none when the index is outside the scene's elements.
const ElementRecord* ElementAt(const Loader* loader, Int32 element);

// An element's own frame, for points given in the scene: a point is moved by the element's
// position, turned back by its angle about the vertical axis, and scaled per axis from the
// element's size to its reference size (x negated when mirror is asked and the element is
// mirrored). An axis whose ratio is not a finite number (a size of 0) stays unscaled.
struct ElementFrame {
  ElementFrame(const ElementRecord& element, Bool mirror);
  Vector ToLocal(const Vector& point) const {
    const Vector d = point - origin;
    return Vector((cosA * d.x + sinA * d.z) * factor.x, d.y * factor.y,
                  (-sinA * d.x + cosA * d.z) * factor.z);
  }

  Vector origin;
  Float cosA, sinA;
  Vector factor;
};

// Places an object at an element: position (less the scene centre when the offset applies),
// heading from the element's angle, scale from its sizes (x negated when mirror is asked and the
// element is mirrored).
void PlaceAtElement(const Loader* loader, const ImportSettings* settings, BaseObject* op,
                    Int32 element, Bool mirror);

// Removal of stale and empty objects and of the import's marker tags.
#ifndef VORPA_IMPORT_C4D_OBJECTCLEANER_H
#define VORPA_IMPORT_C4D_OBJECTCLEANER_H

#include "c4d.h"

class ObjectCleaner {
 public:
  ObjectCleaner() = default;

  // Update: removes what the earlier import made under the root, except what a no-update tag keeps.
  void DeleteStaleObjects(BaseObject* op, Bool isRoot, Bool undo);
  // Update: removes the polygon objects under op that ended up empty.
  void RemoveEmptyPolygonObjects(BaseObject* op);
  // Removes childless nulls (only marked ones with onlyMarked) and, with polygons, empty polygon
  // objects; counts the polygon objects it keeps.
  void CleanEmptyObjects(BaseObject* op, Bool onlyMarked, Bool polygons, Bool undo);
  // Deletes the marker tag of op and of everything below it.
  void StripNewNullTags(BaseObject* op);

  Int32 deletedObjects = 0;
  Int32 emptiedPolygonObjects = 0;
  Int32 removedPolygonObjects = 0;
  Int32 removedNulls = 0;
  Int32 keptPolygonObjects = 0;
  BaseDocument* document = nullptr;

  // Removes op itself when it is an empty null (only a marked one with onlyMarked) or, with
  // polygons, an empty polygon object; counts a polygon object it keeps. An object with a child
  // stays. The Cleaner command uses it on the selected objects.
  void CleanObjectItself(BaseObject* op, Bool onlyMarked, Bool polygons, Bool undo);

 private:
  void RemoveObject(BaseObject* op, Bool undo);
};

#endif

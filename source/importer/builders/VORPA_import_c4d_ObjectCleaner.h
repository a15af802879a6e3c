// Removal of stale and empty objects and of the import's marker tags.
#ifndef VORPA_IMPORT_C4D_OBJECTCLEANER_H
#define VORPA_IMPORT_C4D_OBJECTCLEANER_H

#include <string>
#include <unordered_set>
#include <vector>

#include "c4d.h"

class ObjectCleaner {
 public:
  ObjectCleaner() = default;

  // Update: removes what the earlier import made under the root, except what a no-update tag keeps
  // and what belongs to another import (an object with a root tag of its own, this importer's or
  // an older one's). The nulls it
  // keeps that held what an import makes (something below them was emptied or deleted) and that
  // are recognisably the import's by their names and places (see names) are noted, and so are the
  // target nulls of the cameras and lights it deletes, so that the import's cleaning takes away
  // those that the update leaves empty and unused, as it does with the nulls the update makes. Any
  // other null, the user's own, stays. Below a polygon object the import puts only the element's
  // lights: the rest there is the user's and stays as it is.
  // The master of an instance group that this update does not build again (rebuiltMasters) keeps
  // its geometry while an instance that the update keeps shows it.
  void DeleteStaleObjects(BaseObject* op, Bool isRoot, Bool undo);
  // The names of the instance groups whose masters this update builds again; set before
  // DeleteStaleObjects.
  std::unordered_set<std::string> rebuiltMasters;
  // The cameras and lights that the last DeleteStaleObjects kept (protected ones), so that nothing
  // of their names is built beside them.
  std::vector<BaseObject*> keptCamerasAndLights;
  // Update: removes the polygon objects under op that ended up empty and hold nothing below them.
  // What lies below a polygon object, a no-update tag or another import's root is not looked at.
  void RemoveEmptyPolygonObjects(BaseObject* op, Bool undo);
  // Update: removes the polygon objects that DeleteStaleObjects emptied and the update did not
  // fill again, unless something is below one, it is protected or something links to it. The
  // nulls above a removed one, up to the walk's root, then go like the nulls the update made when
  // nothing is left in them. Called after NoteReferencedObjects.
  void RemoveUnfilledPolygonObjects(Bool undo);
  // Notes every object of the document that an object or a tag of another object links to (a
  // target, an instance's master): the removals keep such an object. It also finds again the
  // nulls that DeleteStaleObjects kept. Called before a clean-up.
  void NoteReferencedObjects();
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

  // The names by which an update knows the nulls that an import makes: its group nulls under the
  // root, the separator of composed names and the last part of a target's name. Set before
  // DeleteStaleObjects; an empty name recognises nothing.
  struct ImportNames {
    String lights, cameras, objects, instances, masters;
    String separator, target;
  };
  ImportNames names;

  // Removes op itself when it is an empty null (only a marked one with onlyMarked) or, with
  // polygons, an empty polygon object; counts a polygon object it keeps. An object with a child
  // stays. The Cleaner command uses it on the selected objects.
  void CleanObjectItself(BaseObject* op, Bool onlyMarked, Bool polygons, Bool undo);

 private:
  void RemoveObject(BaseObject* op, Bool undo);
  // DeleteStaleObjects below op, and op itself unless it is the walk's root.
  void DeleteStaleBelow(BaseObject* op, Bool isRoot, Bool undo);
  // Notes what a branch that the walk keeps tells the update: a kept camera or light, and the
  // masters that the instances of a protected branch show.
  void NoteKeptBranch(BaseObject* op);
  void NoteInstanceLinks(BaseObject* op);
  Bool IsMasterBuiltAgain(const BaseObject* op) const;
  // True when op is a null that the import puts in its place under the walk's root: one of its
  // group nulls, a camera set, element, instance group or master null directly in one of them,
  // or a member null named after its element null.
  Bool IsImportsNull(const BaseObject* op) const;
  // Notes the target null of a camera or light that goes, when it is named after it.
  void NoteTargetOf(BaseObject* op);
  void NoteKeptNull(BaseObject* op);
  Bool IsReferenced(const BaseObject* op) const;
  void NoteLinks(const BaseContainer& data, const BaseObject* owner, Int32 depth);
  void NoteReferencesBelow(BaseObject* op);

  // The objects another object refers to, as noted by NoteReferencedObjects; compared only, never
  // followed.
  std::unordered_set<const BaseList2D*> referenced;
  // The nulls DeleteStaleObjects kept, as weak links (read null once freed), and those of them
  // still there when NoteReferencedObjects ran.
  std::vector<GeData> keptNulls;
  // Whether the update records its deletions for undo: the kept nulls that go later are recorded
  // too, as they were there before the update.
  Bool undoKeptNulls = false;
  // The root of the running DeleteStaleObjects walk (compared only).
  const BaseObject* walkRoot = nullptr;
  std::unordered_set<const BaseList2D*> earlierNulls;
  // The polygon objects DeleteStaleObjects emptied, as weak links.
  std::vector<GeData> emptiedObjects;
  // The masters the walk left for its end, and the masters the kept instances show (compared
  // only).
  std::vector<BaseObject*> keptMasters;
  std::unordered_set<const BaseList2D*> keptInstanceLinks;
};

#endif

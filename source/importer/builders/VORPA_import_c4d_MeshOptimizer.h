// The host's modeling commands on the polygon objects of an import: the forced point merge, the
// phong tag, the normals command, and the final untriangulate and optimise pass.
#ifndef VORPA_IMPORT_C4D_MESHOPTIMIZER_H
#define VORPA_IMPORT_C4D_MESHOPTIMIZER_H

#include <unordered_set>

#include "c4d.h"

struct BuildContext;
struct ImportSettings;
struct ImportRunState;

class MeshOptimizer {
 public:
  explicit MeshOptimizer(const BuildContext& context);

  // Command 227, with the forced values (merge exactly equal points, drop unused points) or with
  // the settings' values; answers the command's success.
  [[nodiscard]] Bool OptimizeObject(BaseObject* op, Bool forced);
  // Command 217 when the settings ask for it; 0 or 10036.
  [[nodiscard]] Int32 RunModelingCommand217(BaseObject* op);
  // The phong tag, and command 255 when the settings ask for it; false when that failed.
  [[nodiscard]] Bool AddPhong(BaseObject* op);
  // Command 255 again on an object that has its phong tag, when the settings ask for it; false
  // when it failed.
  [[nodiscard]] Bool RefreshPhongEdges(BaseObject* op);
  // The final pass over the import root: untriangulate and optimise each polygon object; in an
  // update only those that this import built or refilled (noted in filled), never the user's.
  [[nodiscard]] Int32 RunMeshPostProcess(BaseObject* root, Int32 total);
  [[nodiscard]] Int32 PostProcessBranch(BaseObject* op);
  [[nodiscard]] Int32 MeshPostProcess(BaseObject* op);

  const BuildContext& context;  // the run's context; not owned
  Int32 announcedTotal = 0;
  Int32 processed = 0;
  // The polygon objects this import built or refilled (compared only).
  std::unordered_set<const BaseObject*> filled;
};

#endif

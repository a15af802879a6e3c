#include "VORPA_import_c4d_MeshOptimizer.h"

// Not yet built: every step answers success without touching the object.
MeshOptimizer::MeshOptimizer(ImportSettings* s) : settings(s) {}

Bool MeshOptimizer::OptimizeObject(BaseObject*, Bool) {
  return true;
}
Int32 MeshOptimizer::RunModelingCommand217(BaseObject*) {
  return 0;
}
Bool MeshOptimizer::AddPhong(BaseObject*) {
  return true;
}
Int32 MeshOptimizer::RunMeshPostProcess(BaseObject*, Int32) {
  return 0;
}
Int32 MeshOptimizer::PostProcessBranch(BaseObject*) {
  return 0;
}
Int32 MeshOptimizer::MeshPostProcess(BaseObject*) {
  return 0;
}

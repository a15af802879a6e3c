#include "VORPA_import_c4d_MeshOptimizer.h"

#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "krato_Console.h"

namespace {

// The frame before each object of the final pass: 40 "-".
constexpr const char* kObjectLine = "----------------------------------------";
// Progress and the Esc check of the final pass run once every this many polygon objects.
constexpr Int32 kProgressInterval = 10;

// Sends one modeling command to op; after a success the object hears that its points changed.
[[nodiscard]] Bool SendCommand(BaseDocument* doc, Int32 command, BaseObject* op,
                               BaseContainer* bc) {
  ModelingCommandData mcd;
  mcd.doc = doc;
  mcd.op = op;
  mcd.bc = bc;
  mcd.mode = MODELINGCOMMANDMODE::ALL;
  mcd.flags = MODELINGCOMMANDFLAGS::NONE;
  if (!SendModelingCommand(command, mcd)) return false;
  op->Message(MSG_POINTS_CHANGED);
  EventAdd();
  return true;
}

void PrintCounts(const char* label, BaseObject* op) {
  const PolygonObject* poly = ToPoly(op);
  ConsolePrint("%s Point / Polygon Number:   %d / %d", label, poly ? poly->GetPointCount() : 0,
               poly ? poly->GetPolygonCount() : 0);
}

}  // namespace

MeshOptimizer::MeshOptimizer(const BuildContext& buildContext) : context(buildContext) {}

Bool MeshOptimizer::OptimizeObject(BaseObject* op, Bool forced) {
  BaseContainer bc;
  bc.SetBool(MDATA_OPTIMIZE_POINTS, forced ? true : context.settings->optimizePoints);
  bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, forced ? true : context.settings->optimizeUnusedPoints);
  bc.SetBool(MDATA_OPTIMIZE_POLYGONS, forced ? false : context.settings->optimizePolygons);
  bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, forced ? 0.0 : context.settings->optimizeTolerance);
  return SendCommand(context.run->document, MCOMMAND_OPTIMIZE, op, &bc);
}

Int32 MeshOptimizer::RunModelingCommand217(BaseObject* op) {
  if (!context.settings->normalsCommand) return 0;
  return SendCommand(context.run->document, MCOMMAND_ALIGNNORMALS, op, nullptr)
             ? 0
             : kStatusNormalsCommandFailed;
}

Bool MeshOptimizer::AddPhong(BaseObject* op) {
  // A phong tag that cannot be made is a failed step, like a failed command.
  if (!op->SetPhong(true, true, context.settings->phongAngle)) return false;
  return RefreshPhongEdges(op);
}

Bool MeshOptimizer::RefreshPhongEdges(BaseObject* op) {
  return !context.settings->phongCommand ||
         SendCommand(context.run->document, MCOMMAND_BREAKPHONG, op, nullptr);
}

Int32 MeshOptimizer::RunMeshPostProcess(BaseObject* root, Int32 total) {
  announcedTotal = total;
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrint("Optimizing");
  ConsolePrint(VORPA_RULE_LINE);
  StatusSetText(GeLoadString(IDS_STATUS_OPTIMIZE));
  const Int32 status = root ? PostProcessBranch(root) : 0;
  StatusClear();
  return status;
}

Int32 MeshOptimizer::PostProcessBranch(BaseObject* op) {
  // Children first; the next sibling is taken before a child is processed.
  for (BaseObject* child = op->GetDown(); child;) {
    BaseObject* next = child->GetNext();
    if (const Int32 status = PostProcessBranch(child)) return status;
    child = next;
  }
  if (!op->IsInstanceOf(Opolygon)) return 0;
  // An update leaves the polygon objects it did not fill as they are: they are the user's, or
  // protected by a no-update tag.
  if (context.settings->mode == kImportModeUpdate && filled.count(op) == 0) return 0;
  if (const Int32 status = MeshPostProcess(op)) return status;
  if (processed % kProgressInterval == 0) {
    SetProgress(processed, announcedTotal);
    if (CheckUserBreak()) return kStatusCancelled;
  }
  ++processed;
  return 0;
}

Int32 MeshOptimizer::MeshPostProcess(BaseObject* op) {
  ConsolePrint(kObjectLine);
  ConsolePrintString(op->GetName());
  PrintCounts("Original: ", op);
  if (context.settings->untriangulate) {
    BaseContainer bc;
    bc.SetBool(MDATA_UNTRIANGULATE_NGONS, context.settings->untriangulateNgons);
    bc.SetBool(MDATA_UNTRIANGULATE_ANGLE, context.settings->untriangulateUseAngle);
    bc.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, context.settings->untriangulateAngle);
    if (!SendCommand(context.run->document, MCOMMAND_UNTRIANGULATE, op, &bc))
      return kStatusOptimizeCommandFailed;
  }
  if (context.settings->optimize && !OptimizeObject(op, false)) return kStatusOptimizeCommandFailed;
  PrintCounts("Optimized:", op);
  return 0;
}

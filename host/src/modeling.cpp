// SendModelingCommand: checks the request and dispatches to the command's own source file.
#include <string>

#include "modeling_internal.h"
#include "runtime_internal.h"

Bool SendModelingCommand(Int32 command, ModelingCommandData& mcd) {
  vorpa::host::RecordNote("ModelingCommand " + std::to_string(command));
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::ModelingCommand, std::to_string(command)))
    return false;
  auto* op = dynamic_cast<BaseObject*>(mcd.op);
  PolygonObject* poly = ToPoly(op);
  if (!poly) return false;
  switch (command) {
    case MCOMMAND_OPTIMIZE: return vorpa::host::detail::RunOptimize(*poly, mcd.bc);
    case MCOMMAND_UNTRIANGULATE: return vorpa::host::detail::RunUntriangulate(*poly, mcd.bc);
    case MCOMMAND_ALIGNNORMALS: return vorpa::host::detail::RunAlignNormals(*poly, mcd.bc);
    case MCOMMAND_BREAKPHONG: return vorpa::host::detail::RunBreakPhong(*poly, mcd.bc);
    default: return false;
  }
}

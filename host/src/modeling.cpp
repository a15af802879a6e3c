// SendModelingCommand: checks the request and dispatches to the command's own source file.
#include <chrono>
#include <mutex>
#include <string>

#include "modeling_internal.h"
#include "runtime_internal.h"

namespace {

Bool RunCommand(Int32 command, PolygonObject& poly, const BaseContainer* bc) {
  switch (command) {
    case MCOMMAND_OPTIMIZE: return vorpa::host::detail::RunOptimize(poly, bc);
    case MCOMMAND_UNTRIANGULATE: return vorpa::host::detail::RunUntriangulate(poly, bc);
    case MCOMMAND_ALIGNNORMALS: return vorpa::host::detail::RunAlignNormals(poly, bc);
    case MCOMMAND_BREAKPHONG: return vorpa::host::detail::RunBreakPhong(poly, bc);
    default: return false;
  }
}

}  // namespace

Bool SendModelingCommand(Int32 command, ModelingCommandData& mcd) {
  vorpa::host::RecordNote("ModelingCommand " + std::to_string(command));
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::ModelingCommand, std::to_string(command)))
    return false;
  auto* op = dynamic_cast<BaseObject*>(mcd.op);
  PolygonObject* poly = ToPoly(op);
  if (!poly) return false;
  // The recording sums the time of each command, so that the host's work can be told from the
  // module's.
  const auto start = std::chrono::steady_clock::now();
  const Bool done = RunCommand(command, *poly, mcd.bc);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  vorpa::host::detail::State& s = vorpa::host::detail::S();
  std::lock_guard lock(s.mutex);
  vorpa::host::ModelingCommandTime& time = s.rec.modelingCommands[command];
  ++time.calls;
  time.seconds += spent.count();
  return done;
}

// Every status of the module and the message ids that go with them. Every step of an import returns
// an Int32 status: 0 is success and anything else ends the import. A negative status is one of the
// host's file errors (FILEERROR); every positive status is also the id of the message string that
// ReportError shows for it.
#pragma once

#include <new>
#include <stdexcept>
#include <utility>

#include "c4d.h"
#include "VORPA_import_c4d_HostWrappers.h"

// Statuses.
constexpr Int32 kStatusOk = 0;
constexpr Int32 kStatusOptionsDialogFailed = 10002;
constexpr Int32 kStatusInstanceDialogFailed = 10003;
constexpr Int32 kStatusSettingsTagFailed = 10004;
constexpr Int32 kStatusOutOfMemory = 10005;
constexpr Int32 kStatusRefusedVersion = 10006;  // 2.00, 2.01, 2.05 and 2.06
constexpr Int32 kStatusUnknownVersion = 10007;  // also any header failure while the body is read
constexpr Int32 kStatusNotSceneFile = 10008;
constexpr Int32 kStatusBadSectionCounts = 10009;
constexpr Int32 kStatusEmptyFile = 10011;
constexpr Int32 kStatusShortHeader = 10012;
constexpr Int32 kStatusNoNewDocument = 10013;
constexpr Int32 kStatusUvwPolygonMismatch = 10014;
constexpr Int32 kStatusRootNullFailed = 10015;
constexpr Int32 kStatusLightsGroupFailed = 10016;
constexpr Int32 kStatusCamerasGroupFailed = 10017;
constexpr Int32 kStatusPolygonObjectFailed = 10018;
constexpr Int32 kStatusNullNotFound = 10019;
constexpr Int32 kStatusLightAllocFailed = 10020;
constexpr Int32 kStatusCameraFailed = 10021;
constexpr Int32 kStatusEmptyResourceString = 10022;
constexpr Int32 kStatusTargetNullFailed = 10023;
constexpr Int32 kStatusTargetTagFailed = 10024;
constexpr Int32 kStatusGroupCountMismatch = 10025;
constexpr Int32 kStatusForcedOptimizeFailed = 10026;
constexpr Int32 kStatusUvwTagFailed = 10027;
constexpr Int32 kStatusTextureTagFailed = 10028;
constexpr Int32 kStatusPhongFailed = 10030;
constexpr Int32 kStatusMarkerTagFailed = 10031;
constexpr Int32 kStatusGrassTagFailed = 10032;
constexpr Int32 kStatusNoLayerRoot = 10033;
constexpr Int32 kStatusLayerFailed = 10034;
constexpr Int32 kStatusNoMaterial = 10035;
constexpr Int32 kStatusNormalsCommandFailed = 10036;
constexpr Int32 kStatusSorterCountMismatch = 10037;
constexpr Int32 kStatusSelectionNotSiblings = 10038;
constexpr Int32 kStatusNoPointArray = 10039;
constexpr Int32 kStatusOptimizeCommandFailed = 10040;
constexpr Int32 kStatusMasterMissing = 10041;
constexpr Int32 kStatusInstanceFailed = 10042;
constexpr Int32 kStatusInstanceGroupsFailed = 10043;
constexpr Int32 kStatusLightTypeNotInteger = 10059;
constexpr Int32 kStatusCancelled = 14001;

// The first of the thirteen texts of the host's file errors: FILEERROR OPEN (-1) shows this one, and
// CLOSE, READ, WRITE, SEEK, INVALID, OUTOFMEMORY, USERBREAK, WRONG_VALUE, CHUNK_NUMBER,
// VALUE_NO_CHUNK, FILEEND and UNKNOWN_VALUE the ids after it, in this order.
constexpr Int32 IDS_FILEERR_OPEN = 10800;

// Status-bar texts of the import's phases.
constexpr Int32 IDS_STATUS_READCOUNTS = 10900;
constexpr Int32 IDS_STATUS_READFILE = 10901;
constexpr Int32 IDS_STATUS_CLEAN = 10902;
constexpr Int32 IDS_STATUS_POLYGONS = 10903;
constexpr Int32 IDS_STATUS_OBJECTS = 10904;
constexpr Int32 IDS_STATUS_LIGHTS = 10905;
constexpr Int32 IDS_STATUS_CAMERAS = 10906;
constexpr Int32 IDS_STATUS_OPTIMIZE = 10907;
constexpr Int32 IDS_STATUS_REFRESH = 10908;
constexpr Int32 IDS_STATUS_DELETE = 10909;
constexpr Int32 IDS_STATUS_SORT = 10910;

// ------------------------------------------------------------------------------------------------
// Calls from the host. The module's own allocations answer null and become kStatusOutOfMemory; the
// standard containers it holds throw instead (std::bad_alloc, or std::length_error for a size
// beyond their limit). No exception may leave the module: every call the host makes into it runs
// through GuardHostCall, or, in a dialog of the import, through RefusedAllocationAs with the
// dialog's flag, which the import turns into kStatusOutOfMemory once the dialog has closed. A tag's
// Init and description answer failure without a message, which the host takes as any other failure
// of them.

// Runs call and answers its result, or `refused` when an allocation inside it was refused; then
// *caught (when given) is set.
template <class Result, class Call>
Result RefusedAllocationAs(Result refused, Call&& call, Bool* caught = nullptr) {
  try {
    return std::forward<Call>(call)();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {}
  if (caught != nullptr) *caught = true;
  return refused;
}

// Calls the host from a destructor, which no exception may leave: a refused allocation inside the
// call is swallowed.
template <class Call>
void HostCallFromDestructor(Call&& call) {
  RefusedAllocationAs(false, [&] {
    std::forward<Call>(call)();
    return true;
  });
}

// Shows the message of kStatusOutOfMemory as a warning box, as ReportError shows that status; a
// refusal while it is shown is swallowed.
inline void ShowOutOfMemory() {
  RefusedAllocationAs(false, [] {
    WarningDialog(GeLoadString(kStatusOutOfMemory));
    return true;
  });
}

// A call from the host: its result, or, when an allocation inside it was refused, the
// out-of-memory message shown and `refused`.
template <class Result, class Call>
Result GuardHostCall(Result refused, Call&& call) {
  Bool caught = false;
  const Result result = RefusedAllocationAs(refused, std::forward<Call>(call), &caught);
  if (caught) ShowOutOfMemory();
  return result;
}

// The same for a call that answers nothing.
template <class Call>
void GuardHostCall(Call&& call) {
  GuardHostCall(true, [&] {
    std::forward<Call>(call)();
    return true;
  });
}

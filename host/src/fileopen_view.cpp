// Views of a document, DrawViews.
#include <string>

#include "c4d.h"
#include "c4d_scene.h"
#include "runtime_internal.h"

namespace {
using vorpa::host::detail::AtomAccess;

// Node bit of a view that holds the host's check (private to the host).
constexpr Int32 kViewCheckedBit = 1 << 20;
// Data container entry of a view that links its scene camera (private to the host).
constexpr Int32 kSceneCameraLink = 1900200;

// Every node of the view class is allocated as a BaseDraw.
const bool kViewFactory = [] {
  AtomAccess::RegisterClassFactory(vorpa::host::detail::kClassView, [](Int32 type) -> BaseList2D* {
    return AtomAccess::Construct<BaseDraw>(type);
  });
  return true;
}();
}  // namespace

Bool BaseDraw::IsViewChecked() const {
  return GetBit(kViewCheckedBit);
}

void BaseDraw::SetViewChecked(Bool checked) {
  if (checked)
    SetBit(kViewCheckedBit);
  else
    DelBit(kViewCheckedBit);
}

BaseObject* BaseDraw::GetSceneCamera(const BaseDocument* doc) const {
  BaseList2D* camera = GetDataInstance()->GetLink(kSceneCameraLink, doc);
  return camera != nullptr && camera->IsInstanceOf(Obase) ? static_cast<BaseObject*>(camera)
                                                          : nullptr;
}

void BaseDraw::SetSceneCamera(BaseObject* camera, Bool animate) {
  (void)animate;
  if (camera == nullptr)
    GetDataInstance()->RemoveData(kSceneCameraLink);
  else
    GetDataInstance()->SetLink(kSceneCameraLink, camera);
}

BaseDraw* BaseDocument::GetActiveBaseDraw() const {
  GeListHead* views = GetViewRoot();
  if (views == nullptr) return nullptr;
  return static_cast<BaseDraw*>(views->GetFirst());
}

void BaseDocument::ForceCreateBaseDraw() {
  GeListHead* views = GetViewRoot();
  if (views == nullptr || views->GetFirst() != nullptr) return;
  BaseList2D* view = AtomAccess::NewNode(Dbasedraw, vorpa::host::detail::kClassView);
  if (view == nullptr) return;
  view->GetDataInstance()->SetInt32(BASEDRAW_DATA_CAMERA_MODE, 0);
  views->InsertLast(view);
}

Bool DrawViews(DRAWFLAGS flags, BaseDraw* bd) {
  vorpa::host::RecordNote("DrawViews flags=" + std::to_string(static_cast<Int32>(flags)) +
                          " view=" + std::to_string(bd != nullptr ? bd->GetHostId() : 0));
  return true;
}

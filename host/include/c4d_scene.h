// Views of a document and the host's redraw and command calls.
//
// Headless behaviour:
// - A document has no view until ForceCreateBaseDraw makes one; GetActiveBaseDraw answers the
//   first view of the document's view list (GetViewRoot) or null.
// - BaseDraw is a thin view on a node of type Dbasedraw. Its parameters live in its data container
//   (one-level GetParameter/SetParameter): BASEDRAW_DATA_CAMERA_MODE (1018, Int32, 0 on a new view).
// - The host's Bool check on a view (IsViewChecked) is a per-view flag, false on a new view; the
//   tests set it with SetViewChecked. The module only asks it; the host never sets it itself.
// - The scene camera of a view is a weak link: it reads null once the camera is freed.
// - DrawViews is recorded as a host note "DrawViews flags=<n> view=<host id of the view or 0>".
#pragma once

#include "c4d_nodes.h"
#include "c4d_types.h"

constexpr Int32 BASEDRAW_DATA_CAMERA_MODE = 1018;

class BaseDraw : public BaseList2D {
 public:
  Bool IsViewChecked() const;
  void SetViewChecked(Bool checked);

  // The camera the view looks through (null: the editor camera).
  BaseObject* GetSceneCamera(const BaseDocument* doc = nullptr) const;
  void SetSceneCamera(BaseObject* camera, Bool animate = false);

 protected:
  explicit BaseDraw(Int32 type) : BaseList2D(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

// Redraws the views (all of them, or the given one's document). Headless: recorded; answers true.
Bool DrawViews(DRAWFLAGS flags, BaseDraw* bd = nullptr);

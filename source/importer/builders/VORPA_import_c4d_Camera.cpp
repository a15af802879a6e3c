#include "VORPA_import_c4d_Camera.h"

#include <cmath>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tables.h"
#include "krato_Console.h"

namespace {
// The view projection of a new camera: perspective.
constexpr Int32 kProjectionPerspective = 0;
// Half a turn as the reader turns 180 degrees into radians.
constexpr Float kHalfTurn = 180.0 * kDegreesToRadians;
}  // namespace

Bool FocalLengthForFieldOfView(Float fieldOfView, Float& focal) {
  if (!std::isfinite(fieldOfView) || fieldOfView <= 0.0 || fieldOfView >= kHalfTurn) return false;
  const Float value = kCameraFilmWidth / (2.0 * std::tan(fieldOfView * 0.5));
  if (!std::isfinite(value) || value <= 0.0) return false;
  focal = value;
  return true;
}

CameraBuilder::CameraBuilder(const BuildContext& buildContext) : context(buildContext) {}

CameraBuilder::~CameraBuilder() = default;

Int32 CameraBuilder::ImportCameras() {
  if (!context.settings->importCameras || context.loader->camerasRead <= 0) return 0;
  StatusSetText(GeLoadString(IDS_STATUS_CAMERAS));

  const String groupName = GeLoadString(IDS_GROUP_CAMERAS);
  if (groupName.IsEmpty()) return kStatusEmptyResourceString;
  BaseObject* group = context.attrib->FindOrCreateNull(groupName, context.run->importRoot);
  if (group == nullptr) return kStatusCamerasGroupFailed;
  // A group the user froze keeps its cameras as they are.
  if (context.attrib->HasUpdateTag(group)) return 0;
  Int32 status = context.attrib->AddSortTag(group, true);
  if (status != 0) return status;

  // Built from the last record to the first, each as the first child: they end up in record order.
  Int32 done = 0;
  for (Int32 k = context.loader->camerasRead - 1; k >= 0; --k) {
    status = CreateCamera(group, k);
    if (status != 0) return status;
    if (CheckUserBreak()) return kStatusCancelled;
    SetProgress(done, context.loader->camerasRead);
    ++done;
  }
  StatusClear();
  return 0;
}

Int32 CameraBuilder::CreateCamera(BaseObject* parent, Int32 k) {
  const CameraRecord& record = context.loader->cameras[k];
  // The reader keeps the set index inside the CameraSet table or at -1.
  if (record.cameraSet >= 0) {
    BaseObject* setNull =
        context.attrib->ReuseOrCreateNull(context.loader->cameraSets[record.cameraSet], parent);
    if (setNull == nullptr) return kStatusNullNotFound;
    if (context.attrib->HasUpdateTag(setNull)) return 0;
    parent = setNull;
  }

  String name = record.name;
  if (context.loader->version >= kSceneVersion220 && record.value != 0)
    name += context.run->separator + String::IntToString(record.value);
  // A camera the user protected stays as it is, with its target, and has no second beside it.
  if (context.attrib->IsKeptObject(parent, Ocamera, name)) return 0;

  BaseObject* camera = BaseObject::Alloc(Ocamera);
  if (camera == nullptr) return kStatusCameraFailed;
  camera->SetName(name);

  const String targetName = name + context.run->separator + GeLoadString(IDS_GROUP_TARGET);
  BaseObject* target = context.attrib->FindOrCreateNullAt(targetName, parent, record.target);
  if (target == nullptr) {
    BaseObject::Free(camera);
    return kStatusTargetNullFailed;
  }

  const Int32 status = SetupCamera(camera, parent, target, k);
  if (status != 0) return status;

  if (StringsEqual(record.name, String(kViewCameraName))) UseInActiveView(camera);
  return 0;
}

Int32 CameraBuilder::SetupCamera(BaseObject* camera, BaseObject* parent, BaseObject* target,
                                 Int32 k) {
  const CameraRecord& record = context.loader->cameras[k];
  Vector position = record.position;
  if (context.settings->applyOffset) position -= context.loader->sceneCentre;
  camera->SetRelPos(position);
  camera->SetRelRot(Vector(0.0, 0.0, -record.angle2));

  BaseContainer* data = camera->GetDataInstance();
  data->SetInt32(CAMERA_PROJECTION, kProjectionPerspective);
  Float focal = 0.0;
  if (FocalLengthForFieldOfView(record.angle1, focal)) {
    data->SetFloat(CAMERA_FOCUS, focal);
  } else {
    // A field of view of 0 or 180 degrees (or none at all) has no focal length: the camera keeps
    // the host's default rather than an infinite or zero one.
    ConsolePrintString("Warning: camera \"" + camera->GetName() +
                       "\" has no usable field of view; its focal length is left at the default");
  }
  data->SetFloat(CAMERAOBJECT_APERTURE, kCameraFilmWidth);

  context.run->document->InsertObject(camera, parent, nullptr);
  context.attrib->RecordNewInUpdate(camera);
  EventAdd();

  // The camera stays in the document without its aim when the tag cannot be made.
  BaseTag* tag = camera->MakeTag(Ttargetexpression);
  if (tag == nullptr) return kStatusTargetTagFailed;
  tag->GetDataInstance()->SetLink(TARGETEXPRESSIONTAG_LINK, target);
  return 0;
}

void CameraBuilder::UseInActiveView(BaseObject* camera) {
  BaseDocument* active = GetActiveDocument();
  BaseDraw* view = active != nullptr ? active->GetActiveBaseDraw() : nullptr;
  if (view == nullptr || view->IsViewChecked()) return;
  GeData mode;
  if (!view->GetParameter(DescID(BASEDRAW_DATA_CAMERA_MODE), mode)) return;
  if (mode.GetType() != DA_LONG || mode.GetInt32() != 0) return;
  view->SetSceneCamera(camera, false);
}

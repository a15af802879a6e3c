// Cameras of an import. Every camera of the scene becomes a host camera that looks at a target null
// of its own through a target tag. Cameras of a camera set hang under a null named after the set,
// and all of them under one cameras group null directly under the import root, in record order.
// The camera that the scene names "ACCamera_0" becomes the scene camera of the active view.
// Statuses: 0, 10017 (no cameras null), 10019 (no set null), 10021 (no camera), 10022 (empty group
// name), 10023 (no target null), 10024 (no target tag), 14001 (cancelled), or AddSortTag's.
#ifndef VORPA_IMPORT_C4D_CAMERA_H
#define VORPA_IMPORT_C4D_CAMERA_H

#include "c4d.h"

struct BuildContext;
class Loader;
struct ImportSettings;
struct ImportRunState;
class Attrib;

// The film width every camera gets, and the one its focal length is computed for.
constexpr Float kCameraFilmWidth = 36.0;
// The name in the scene of the camera that the active view looks through.
constexpr const char* kViewCameraName = "ACCamera_0";

// The pinhole focal length for a horizontal field of view (radians) on the film width; false
// (focal untouched) when the field of view is not finite or not strictly between 0 and 180 degrees,
// or gives no finite positive length.
[[nodiscard]] Bool FocalLengthForFieldOfView(Float fieldOfView, Float& focal);

class CameraBuilder {
 public:
  explicit CameraBuilder(const BuildContext& context);
  ~CameraBuilder();
  CameraBuilder(const CameraBuilder&) = delete;
  CameraBuilder& operator=(const CameraBuilder&) = delete;

  // Builds every camera of the scene when the cameras option is on; a status.
  [[nodiscard]] Int32 ImportCameras();

  // Builds camera k under parent (or under its set's null below parent); a status.
  [[nodiscard]] Int32 CreateCamera(BaseObject* parent, Int32 k);
  // Places camera k, sets its lens, inserts it as parent's first child and aims it at target.
  [[nodiscard]] Int32 SetupCamera(BaseObject* camera, BaseObject* parent, BaseObject* target,
                                  Int32 k);

  const BuildContext& context;  // the run's context; not owned

 private:
  // Makes the camera the scene camera of the active view when the view allows it.
  void UseInActiveView(BaseObject* camera);
};

#endif

// One import from the choice of the file to the timing report: the Controller owns every component
// of the import, runs them in a fixed order and turns the first failing step into one status.
// Also the table of every status and message id of the module, and ReportError, which shows a
// status to the user once.
#ifndef VORPA_IMPORT_C4D_CONTROLLER_H
#define VORPA_IMPORT_C4D_CONTROLLER_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;
class ObjectCleaner;
class Light;
class CameraBuilder;
class Hierarchy;
class Memory;
struct BuildCounters;

// Statuses and message ids. 0 is success; negative values are the host's file errors (FILEERROR);
// every positive value is the id of a message string in the module's resources.
namespace VorpaStatus {
constexpr Int32 OK = 0;
constexpr Int32 OPTIONS_DIALOG_FAILED = 10002;
constexpr Int32 INSTANCE_DIALOG_FAILED = 10003;
constexpr Int32 SETTINGS_TAG_FAILED = 10004;
constexpr Int32 OUT_OF_MEMORY = 10005;
constexpr Int32 REFUSED_VERSION = 10006;
constexpr Int32 UNKNOWN_VERSION = 10007;
constexpr Int32 NOT_A_SCENE_FILE = 10008;
constexpr Int32 SECTION_COUNTS_UNREADABLE = 10009;
constexpr Int32 EMPTY_FILE = 10011;
constexpr Int32 HEADER_VALUE_UNREADABLE = 10012;
constexpr Int32 NO_NEW_DOCUMENT = 10013;
constexpr Int32 UVW_POLYGON_MISMATCH = 10014;
constexpr Int32 ROOT_NULL_FAILED = 10015;
constexpr Int32 LIGHTS_GROUP_FAILED = 10016;
constexpr Int32 CAMERAS_GROUP_FAILED = 10017;
constexpr Int32 POLYGON_OBJECT_FAILED = 10018;
constexpr Int32 NULL_NOT_FOUND = 10019;
constexpr Int32 LIGHT_ALLOC_FAILED = 10020;
constexpr Int32 CAMERA_FAILED = 10021;
constexpr Int32 EMPTY_RESOURCE_STRING = 10022;
constexpr Int32 TARGET_NULL_FAILED = 10023;
constexpr Int32 TARGET_TAG_FAILED = 10024;
constexpr Int32 GROUP_COUNT_MISMATCH = 10025;
constexpr Int32 FORCED_OPTIMIZE_FAILED = 10026;
constexpr Int32 UVW_TAG_FAILED = 10027;
constexpr Int32 TEXTURE_TAG_FAILED = 10028;
constexpr Int32 PHONG_FAILED = 10030;
constexpr Int32 MARKER_TAG_FAILED = 10031;
constexpr Int32 GRASS_TAG_FAILED = 10032;
constexpr Int32 NO_LAYER_ROOT = 10033;
constexpr Int32 LAYER_FAILED = 10034;
constexpr Int32 NO_MATERIAL = 10035;
constexpr Int32 NORMALS_COMMAND_FAILED = 10036;
constexpr Int32 SORTER_COUNT_MISMATCH = 10037;
constexpr Int32 SELECTION_NOT_SIBLINGS = 10038;
constexpr Int32 NO_POINT_ARRAY = 10039;
constexpr Int32 OPTIMIZE_COMMAND_FAILED = 10040;
constexpr Int32 MASTER_MISSING = 10041;
constexpr Int32 INSTANCE_FAILED = 10042;
constexpr Int32 INSTANCE_GROUPS_FAILED = 10043;
constexpr Int32 LIGHT_TYPE_NOT_INTEGER = 10059;
constexpr Int32 FILE_ERROR_TEXT_FIRST = 10800;  // 10800 to 10812: texts of the host's file errors
constexpr Int32 STATUS_READING_COUNTS = 10900;
constexpr Int32 STATUS_READING_BODY = 10901;
constexpr Int32 STATUS_CLEANING = 10902;
constexpr Int32 STATUS_POLYGONS = 10903;
constexpr Int32 STATUS_OBJECTS = 10904;
constexpr Int32 STATUS_LIGHTS = 10905;
constexpr Int32 STATUS_CAMERAS = 10906;
constexpr Int32 STATUS_OPTIMIZING = 10907;
constexpr Int32 STATUS_REFRESHING = 10908;
constexpr Int32 STATUS_DELETING = 10909;
constexpr Int32 STATUS_SORTING = 10910;
constexpr Int32 ESC_QUESTION = 14000;
constexpr Int32 CANCELLED = 14001;
constexpr Int32 FILE_DIALOG_TITLE = 16002;
}  // namespace VorpaStatus

// The message id that ReportError shows for a status: host file errors map to 10800-10812, any
// other status is its own message id.
Int32 MessageIdForStatus(Int32 status);

// Shows a status (not 0) to the user once, as a warning box with its message, and after an unknown
// file version (10007) runs the update check; returns true.
Bool ReportError(Int32 status);

// Opens the scene file for reading and checks by its name and first bytes that it is a scene file
// (the suffix and the magic): 0, the host's file error, or NOT_A_SCENE_FILE.
Int32 OpenCheckedSceneFile(BaseFile* file, const Filename& name);
// Reads the body with a Loader that has read the header: the reader's status, or
// UVW_POLYGON_MISMATCH when its Uvw records written differ from its Polygon records written.
Int32 ReadCheckedScene(Loader& loader);

// Offsets of an import (all three components): the previous offset, the change from it to the
// scene centre, the new offset, and whether the change is longer than 1e-6 (taken in single
// precision). Without an applied offset now or before, the offset is zero and offsetChanged stays.
void ComputeImportOffsets(ImportSettings& settings, const Vector& sceneCentre);
// The settings that the scene itself forces: element grouping needs version 2.50, UVW needs Uvw
// records, no materials means no material import, and the nested-grouping rules.
void FixSettingsForScene(ImportSettings& settings, Int32 fileVersion, Int32 uvwWritten);
// Turns normals off and builds the separator of composed names from its text ("::" when empty) and
// the blanks option.
void BuildSeparator(ImportSettings& settings);

class Controller {
 public:
  Controller();
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Runs one import into doc (the document the host gave the command). With fileGiven the file
  // dialog is skipped and name is the scene file. Returns the status.
  Int32 RunImport(BaseDocument* doc, Bool fileGiven, const Filename& name);

  BaseFile* file = nullptr;
  Loader* loader = nullptr;
  ImportSettings* settings = nullptr;
  Attrib* attrib = nullptr;
  ObjectCleaner* cleaner = nullptr;
  Light* lights = nullptr;
  CameraBuilder* cameras = nullptr;
  Hierarchy* hierarchy = nullptr;
  Memory* memory = nullptr;
  BuildCounters* counters = nullptr;

 private:
  struct Timings;

  Int32 Run(BaseDocument* doc, Bool fileGiven, const Filename& name, Timings& t);
  Int32 OpenAndProbe(const Filename& name);
  Int32 ChooseDocument(BaseDocument* doc, const Filename& name);
  Int32 PrepareNewRoot(const Filename& name);
  Int32 PrepareUpdateRoot();
  Int32 WriteSettingsTag();
  Int32 InstanceStep();
  Int32 RunPasses(Timings& t);
  void Refresh();
  void RemoveDocumentSuffix();
  static void PrintReport(const Timings& t);

  BaseDocument* document = nullptr;
  BaseObject* importRoot = nullptr;
  BaseTag* settingsTag = nullptr;
  Bool undoOpen = false;
};

#endif

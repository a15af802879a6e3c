// One import from the choice of the file to the timing report: the Controller owns every component
// of the import, runs them in a fixed order and turns the first failing step into one status.
// Also ReportError, which shows a status (VORPA_import_c4d_Status.h) to the user once.
#ifndef VORPA_IMPORT_C4D_CONTROLLER_H
#define VORPA_IMPORT_C4D_CONTROLLER_H

#include "c4d.h"
#include "VORPA_import_c4d_Status.h"

class Loader;
struct ImportSettings;
struct ImportRunState;
class Attrib;
class ObjectCleaner;
class Light;
class CameraBuilder;
class Hierarchy;
class LookupTables;
struct BuildCounters;
struct BuildContext;

// The message id that ReportError shows for a status: a host file error maps to its text
// (IDS_FILEERR_OPEN and the ids after it), any other status is its own message id.
Int32 MessageIdForStatus(Int32 status);
// The message of a status, with the scene file in the place of the "#" of a message that names it
// (a file that could not be opened).
String StatusMessage(Int32 status, const Filename& file);

// Shows a status (not 0) to the user once, as a warning box with its message (or with detail, when
// that is not empty: the cause in the system's words), and after an unknown file version (10007)
// runs the update check; returns true.
Bool ReportError(Int32 status, const String& detail = String());

// Opens the scene file for reading and checks by its name and first bytes that it is a scene file
// (the suffix and the magic): 0, the host's file error, or kStatusNotSceneFile.
[[nodiscard]] Int32 OpenCheckedSceneFile(BaseFile* file, const Filename& name);
// Reads the body with a Loader that has read the header: the reader's status, or
// kStatusUvwPolygonMismatch when its Uvw records written differ from its Polygon records written.
[[nodiscard]] Int32 ReadCheckedScene(Loader& loader);

// Offsets of an import (all three components) in the run's state: the previous offset, the change
// from it to the scene centre, the new offset, and whether the change is longer than 1e-6 (taken in
// single precision). Without an applied offset now or before, the offset is zero and
// offsetChanged stays. An import that does not apply the offset that the one before applied has the
// offset zero: the change takes the earlier offset back.
// A centre that is not finite (a box holding a NaN or an infinity) counts as the origin, with a
// warning on the console.
void ComputeImportOffsets(const ImportSettings& settings, ImportRunState& run,
                          const Vector& sceneCentre);
// The options as the scene allows them, in the run's state: element grouping needs version 2.50,
// UVW needs Uvw records, no materials means no material import, and the nested-grouping rules. The
// user's options stay as chosen.
void FixSettingsForScene(const ImportSettings& settings, ImportRunState& run, Int32 fileVersion,
                         Int32 uvwWritten);
// Builds the run's separator of composed names from its text ("::" when empty) and the blanks
// option.
void BuildSeparator(const ImportSettings& settings, ImportRunState& run);

class Controller {
 public:
  Controller();
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Runs one import into doc (the document the host gave the command). With fileGiven the file
  // dialog is skipped and name is the scene file. Returns the status.
  [[nodiscard]] Int32 RunImport(BaseDocument* doc, Bool fileGiven, const Filename& name);
  // What caused a status that RunImport returned, in the system's words, when it is known: the
  // texture file that could not be written and why, for a material that could not be made; the
  // scene file that could not be opened.
  String FailureDetail(Int32 status) const;

  BaseFile* file = nullptr;
  Loader* loader = nullptr;
  ImportSettings* settings = nullptr;
  ImportRunState* run = nullptr;
  Attrib* attrib = nullptr;
  ObjectCleaner* cleaner = nullptr;
  Light* lights = nullptr;
  CameraBuilder* cameras = nullptr;
  Hierarchy* hierarchy = nullptr;
  LookupTables* lookup = nullptr;
  BuildCounters* counters = nullptr;
  // The shared parts above as the builders see them; the Controller owns the context and the
  // parts.
  BuildContext* context = nullptr;

 private:
  struct Timings;

  // Allocates the components in their order.
  void MakeComponents();

  [[nodiscard]] Int32 Run(BaseDocument* doc, Bool fileGiven, const Filename& name, Timings& t);
  [[nodiscard]] Int32 OpenAndProbe(const Filename& name);
  [[nodiscard]] Int32 ChooseDocument(BaseDocument* doc, const Filename& name);
  [[nodiscard]] Int32 PrepareNewRoot(const Filename& name);
  [[nodiscard]] Int32 PrepareUpdateRoot();
  [[nodiscard]] Int32 WriteSettingsTag();
  [[nodiscard]] Int32 InstanceStep();
  void RemoveDocumentSuffix();

  // The passes after the instance step, with their times.
  [[nodiscard]] Int32 RunPasses(Timings& t);
  // Runs one pass and stores its time in milliseconds; answers the pass's status.
  [[nodiscard]] Int32 Timed(Int32& milliseconds, Int32 (Controller::*pass)());
  // The lookup tables over the scene (the matrix time).
  [[nodiscard]] Int32 BuildLookupTables();
  // Update: removes what the earlier import made and this one replaces.
  void DeleteReplacedObjects();
  // The builder passes, in the order RunPasses calls them; each answers its status.
  [[nodiscard]] Int32 BuildPolygonObjects();
  [[nodiscard]] Int32 BuildObjectsAndInstances();
  [[nodiscard]] Int32 BuildCameras();
  [[nodiscard]] Int32 BuildLights();
  [[nodiscard]] Int32 CleanHierarchy();
  [[nodiscard]] Int32 OptimizeMeshes();
  [[nodiscard]] Int32 SortAndStripMarkers();
  // Redraws the views a new import needs; always 0.
  [[nodiscard]] Int32 Refresh();
  static void PrintReport(const Timings& t);

  BaseTag* settingsTag = nullptr;
  Bool undoOpen = false;
  // The allocations refused to the module's own containers before the import made its components.
  UInt64 refusedAtStart = 0;
  Filename chosenFile;  // the scene file the import was given or chose
};

#endif

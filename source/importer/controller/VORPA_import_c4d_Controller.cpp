#include "VORPA_import_c4d_Controller.h"

#include <cmath>
#include <memory>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Camera.h"
#include "VORPA_import_c4d_Hierarchy.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_ObjectCleaner.h"
#include "VORPA_import_c4d_PolygonObjects.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Sorter.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_InstanceDialog.h"
#include "VORPA_import_c4d_OptionsDialog.h"
#include "VORPA_import_c4d_Tags.h"
#include "VORPA_import_c4d_VersionCheck.h"
#include "krato_Console.h"
#include "krato_Vector.h"

namespace {
// The host command that the refresh runs for a view that needs a full redraw.
constexpr Int32 kRefreshCommand = 12148;
// The bytes of the file's start that decide whether it is a scene file.
constexpr Int32 kProbeSize = 64;

// The smallest offset change that counts, as the single-precision value of 1e-6.
const Float kOffsetThreshold = static_cast<Float>(static_cast<Float32>(1e-6));

void StatusText(Int32 id) {
  StatusSetText(GeLoadString(id));
}

void StatusReset() {
  StatusClear();
  StatusSetSpin();
}
}  // namespace

struct Controller::Timings {
  Int32 load = 0, prepare = 0, matrix = 0, polygons = 0, objects = 0, lights = 0, cameras = 0,
        clean = 0, optimize = 0, sort = 0, refresh = 0, total = 0;
};

Int32 MessageIdForStatus(Int32 status) {
  // The host's file errors in the order of their texts.
  static constexpr FILEERROR kFileErrors[] = {
      FILEERROR::OPEN,          FILEERROR::CLOSE,          FILEERROR::READ,
      FILEERROR::WRITE,         FILEERROR::SEEK,           FILEERROR::INVALID,
      FILEERROR::OUTOFMEMORY,   FILEERROR::USERBREAK,      FILEERROR::WRONG_VALUE,
      FILEERROR::CHUNK_NUMBER,  FILEERROR::VALUE_NO_CHUNK, FILEERROR::FILEEND,
      FILEERROR::UNKNOWN_VALUE,
  };
  for (Int32 i = 0; i < static_cast<Int32>(sizeof(kFileErrors) / sizeof(kFileErrors[0])); ++i)
    if (status == static_cast<Int32>(kFileErrors[i])) return IDS_FILEERR_OPEN + i;
  return status;
}

String StatusMessage(Int32 status, const Filename& file) {
  const String text = GeLoadString(MessageIdForStatus(status));
  Int32 at = 0;
  if (!text.FindFirst(Utf32Char('#'), &at)) return text;
  return text.SubStr(0, at) + file.GetString() + text.SubStr(at + 1, text.GetLength() - at - 1);
}

Bool ReportError(Int32 status, const String& detail) {
  WarningDialog(detail.IsEmpty() ? GeLoadString(MessageIdForStatus(status)) : detail);
  // A version this importer does not know may be one that a newer importer reads.
  if (status == kStatusUnknownVersion) {
    VersionCheck check;
    (void)RunVersionCheck(check);  // tells the user its outcome itself
  }
  return true;
}

Controller::Controller() {
  refusedAtStart = krato_RefusedAllocations();
  // A component whose construction was refused stays null (those after it too), and the import
  // ends as out of memory; those made before it are freed with the Controller.
  RefusedAllocationAs(false, [this] {
    MakeComponents();
    return true;
  });
}

void Controller::MakeComponents() {
  settings = NewObjClear<ImportSettings>();
  run = NewObjClear<ImportRunState>();
  file = BaseFile::Alloc();
  if (settings != nullptr) loader = NewObjClear<Loader>(*settings, file);
  context = NewObjClear<BuildContext>();
  if (context == nullptr) return;
  // The context holds each shared part as soon as it is made: the parts made later use it.
  context->loader = loader;
  context->settings = settings;
  context->run = run;
  attrib = NewObjClear<Attrib>(*context);
  context->attrib = attrib;
  cleaner = NewObjClear<ObjectCleaner>();
  lookup = NewObjClear<LookupTables>(*context);
  context->lookup = lookup;
  counters = NewObjClear<BuildCounters>();
  context->counters = counters;
  cameras = NewObjClear<CameraBuilder>(*context);
  lights = NewObjClear<Light>(*context);
  context->lights = lights;
  hierarchy = NewObjClear<Hierarchy>(*context);
}

Controller::~Controller() {
  DeleteObj(hierarchy);
  DeleteObj(counters);
  DeleteObj(lookup);
  DeleteObj(lights);
  DeleteObj(cameras);
  DeleteObj(cleaner);
  DeleteObj(attrib);
  DeleteObj(context);
  if (loader != nullptr) loader->ReleaseLoader();
  DeleteObj(loader);
  DeleteObj(run);
  DeleteObj(settings);
  BaseFile::Free(file);
  HostCallFromDestructor([] {
    SetMousePointer(MOUSE_NORMAL);
    StatusClear();
  });
}

Int32 Controller::RunImport(BaseDocument* doc, Bool fileGiven, const Filename& name) {
  Timings t;
  // A refused allocation of a standard container ends the import as out of memory, like any other,
  // and so does one that a container of the module's own was refused on the way, since what it
  // would have held is missing from the import.
  Int32 status =
      RefusedAllocationAs(kStatusOutOfMemory, [&] { return Run(doc, fileGiven, name, t); });
  if (status == 0 && krato_RefusedAllocations() != refusedAtStart) status = kStatusOutOfMemory;
  // What a cancelled or failed import leaves in the document carries none of its marker tags.
  if (status != 0 && cleaner != nullptr && run != nullptr && run->importRoot != nullptr)
    cleaner->StripNewNullTags(run->importRoot);
  // A failed import closes the undo step it opened, so the document is left with a complete step.
  if (undoOpen && run != nullptr && run->document != nullptr) {
    run->document->EndUndo();
    undoOpen = false;
  }
  return status;
}

String Controller::FailureDetail(Int32 status) const {
  if (status == kStatusNoMaterial && attrib != nullptr) return attrib->textureFailure;
  if (status == static_cast<Int32>(FILEERROR::OPEN) && !IsFilenameEmpty(chosenFile))
    return StatusMessage(status, chosenFile);
  return String();
}

Int32 Controller::Run(BaseDocument* doc, Bool fileGiven, const Filename& givenName, Timings& t) {
  // A component that could not be allocated ends the import as out of memory.
  if (settings == nullptr || run == nullptr || file == nullptr || loader == nullptr ||
      context == nullptr || attrib == nullptr || cleaner == nullptr || lookup == nullptr ||
      counters == nullptr || cameras == nullptr || lights == nullptr || lights->mapper == nullptr ||
      lights->valueGetter == nullptr || hierarchy == nullptr)
    return static_cast<Int32>(FILEERROR::OUTOFMEMORY);

  // The scene file: the file dialog asks for it when the command was not given one.
  const String title = GeLoadString(IDS_FILEDIALOGTITLE);
  if (title.IsEmpty()) return kStatusEmptyResourceString;
  Filename name = givenName;
  if (!fileGiven && !SelectFileToOpen(name, title)) return kStatusCancelled;
  chosenFile = name;

  // Open it, make sure it is a scene file, and read its header and section counts.
  Int32 status = OpenAndProbe(name);
  if (status != 0) return status;

  // The options dialog sets the mode, the update's root, the options, the units and the scale.
  status = RunImportOptionsDialog(*settings, *run, *loader, fileGiven);
  if (status != 0) return status;

  // Read the whole scene into the tables; the load time ends when the file is closed.
  const Int32 t0 = GeGetTimer();
  SetMousePointer(MOUSE_BUSY);
  status = ReadCheckedScene(*loader);
  if (status != 0) return status;
  file->Close();
  t.load = GeGetTimer() - t0;

  // The target document, one undo step for the import, the root with its settings tag, and the
  // offsets that the tag records.
  status = ChooseDocument(doc, name);
  if (status != 0) return status;
  ConsolePrint(VORPA_RULE_LINE);
  if (settings->undo) {
    run->document->StartUndo();
    undoOpen = true;
  }
  status = settings->mode == kImportModeUpdate ? PrepareUpdateRoot() : PrepareNewRoot(name);
  if (status != 0) return status;
  ComputeImportOffsets(*settings, *run, loader->sceneCentre);
  status = WriteSettingsTag();
  if (status != 0) return status;

  // The instance dialog chooses which names become instances.
  run->buildInstances = settings->importInstances;
  if (run->buildInstances) {
    status = InstanceStep();
    if (status != 0) return status;
  }

  // The run time counts from here. The settings that the scene forces, the materials and the
  // separator of composed names are fixed before the first pass.
  const Int32 runStart = GeGetTimer();
  SetMousePointer(MOUSE_BUSY);
  FixSettingsForScene(*settings, *run, loader->version, loader->uvwWritten);
  status = attrib->PrepareMaterials();
  if (status != 0) return status;
  BuildSeparator(*settings, *run);

  status = RunPasses(t);
  if (status != 0) return status;

  // Close the undo step and report the times.
  if (undoOpen) {
    run->document->EndUndo();
    undoOpen = false;
  }
  t.total = t.load + (GeGetTimer() - runStart);
  PrintReport(t);
  return 0;
}

Int32 OpenCheckedSceneFile(BaseFile* file, const Filename& name) {
  if (!OpenFileRead(file, name)) {
    // A file that did not open is never read, whatever error the host reports for it.
    const Int32 error = FileGetError(file);
    return error != 0 ? error : static_cast<Int32>(FILEERROR::OPEN);
  }

  // Bytes beyond the end of a shorter file count as zero.
  UChar probe[kProbeSize] = {};
  file->ReadBytes(probe, kProbeSize, true);
  if (!Loader::IsSceneFile(name, probe, kProbeSize)) return kStatusNotSceneFile;
  return 0;
}

Int32 ReadCheckedScene(Loader& loader) {
  const Int32 status = loader.ReadSceneFile();
  if (status != 0) return status;
  // Each polygon takes the UVs in its own place: both sections hold the same corner counts.
  if (loader.uvwWritten != loader.polygonsWritten || loader.uvwCornersDiffer)
    return kStatusUvwPolygonMismatch;
  return 0;
}

Int32 Controller::OpenAndProbe(const Filename& name) {
  const Int32 status = OpenCheckedSceneFile(file, name);
  if (status != 0) return status;
  return loader->OpenSceneFile(name);
}

Int32 Controller::ChooseDocument(BaseDocument* doc, const Filename& name) {
  if (settings->mode == kImportModeNewDocument) {
    BaseDocument* fresh = BaseDocument::Alloc();
    if (fresh == nullptr) return kStatusNoNewDocument;
    fresh->SetDocumentName(name.GetFile());
    InsertBaseDocument(fresh);
    SetActiveDocument(fresh);
    fresh->ForceCreateBaseDraw();
    run->document = fresh;
  } else {
    // Without a document to import into, the import cannot go on.
    if (doc == nullptr) return kStatusNoNewDocument;
    run->document = doc;
  }
  return 0;
}

Int32 Controller::PrepareNewRoot(const Filename& name) {
  if (run->document->GetFirstObject() == nullptr) {
    if (settings->undo) AddUndoChange(run->document, run->document);
    run->document->SetDocumentName(name.GetFile());
  }

  BaseObject* root = BaseObject::Alloc(Onull);
  if (root == nullptr) return kStatusRootNullFailed;
  Filename stem = name.GetFile();
  stem.ClearSuffix();
  root->SetName(stem.GetString());

  BaseTag* tag = root->MakeTag(ID_VORPA_TAG);
  if (tag == nullptr) {
    // The null was never inserted: free it rather than leave it to nobody.
    BaseObject::Free(root);
    return kStatusSettingsTagFailed;
  }
  run->document->InsertObject(root, nullptr, nullptr);
  if (settings->undo) AddUndoNew(run->document, root);

  run->importRoot = root;
  settingsTag = tag;
  return 0;
}

Int32 Controller::PrepareUpdateRoot() {
  // An update without a chosen root has nothing to update.
  if (run->importRoot == nullptr) return kStatusRootNullFailed;

  for (Int32 type : {FOREIGN_IMPORT_TAG_1, FOREIGN_IMPORT_TAG_2}) {
    BaseTag* foreign = run->importRoot->GetTag(type);
    if (foreign == nullptr) continue;
    if (settings->undo) AddUndoDelete(run->document, foreign);
    foreign->Remove();
    BaseTag::Free(foreign);
  }

  settingsTag = run->importRoot->GetTag(ID_VORPA_TAG);
  if (settingsTag != nullptr) {
    const BaseContainer* data = settingsTag->GetDataInstance();
    run->offset = Vector(data->GetFloat(VORPATAG_OFFSET_X), data->GetFloat(VORPATAG_OFFSET_Y),
                         data->GetFloat(VORPATAG_OFFSET_Z));
    run->previousAppliedOffset = data->GetBool(VORPATAG_APPLY_OFFSET);
    return 0;
  }
  settingsTag = run->importRoot->MakeTag(ID_VORPA_TAG);
  if (settingsTag == nullptr) return kStatusSettingsTagFailed;
  if (settings->undo) AddUndoNew(run->document, settingsTag);
  return 0;
}

void ComputeImportOffsets(const ImportSettings& settings, ImportRunState& run,
                          const Vector& sceneCentre) {
  // A box that holds a value that is not finite has no centre: the scene counts as an empty box at
  // the origin, so that the settings tag never stores an offset that is not a number.
  Vector centre = sceneCentre;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) {
    ConsolePrint("Warning: the bounding box of the scene is not finite; no offset is applied");
    centre = Vector(0.0, 0.0, 0.0);
  }
  run.previousOffset = run.offset;
  run.offsetChange = centre - run.previousOffset;
  run.offset = centre;
  if (!run.previousAppliedOffset && !settings.applyOffset) {
    run.offset = Vector(0.0, 0.0, 0.0);
    return;
  }
  // The points leave out the offset only when this import applies it: an import that no longer
  // applies the earlier one takes it back from the root, so that everything stays in its place in
  // the world (and any move of the root by the user stays).
  if (!settings.applyOffset) {
    run.offset = Vector(0.0, 0.0, 0.0);
    run.offsetChange = run.offset - run.previousOffset;
  }
  run.offsetChanged = run.offsetChange.GetLength() > kOffsetThreshold;
}

Int32 Controller::WriteSettingsTag() {
  if (settings->undo) AddUndoChange(run->document, run->importRoot);
  VorpaTag writer;
  if (!writer.WriteSettingsToTag(settingsTag, *settings, loader->sceneFile, run->offset,
                                 loader->versionText, loader->headerText2))
    return kStatusSettingsTagFailed;
  if (settings->undo) AddUndoChange(run->document, settingsTag);
  return 0;
}

Int32 Controller::InstanceStep() {
  const Int32 status = lookup->CollectInstanceNames();
  if (status != 0) return status;
  if (lookup->nameCount <= 0) return 0;
  const std::unique_ptr<InstanceDialog> dialog(NewObjClear<InstanceDialog>(lookup));
  if (dialog == nullptr) return kStatusInstanceDialogFailed;
  Int32 result = 0;
  const Bool opened = dialog->Open();
  if (dialog->memoryRefused)
    result = kStatusOutOfMemory;
  else if (!opened || lookup->namesChosen == 0)
    run->buildInstances = false;
  else if (lookup->BuildInstanceGroups() != 0)
    result = kStatusInstanceGroupsFailed;
  return result;
}

void FixSettingsForScene(const ImportSettings& settings, ImportRunState& run, Int32 fileVersion,
                         Int32 uvwWritten) {
  run.elementLevel = settings.groupByElement && fileVersion >= kSceneVersion250;
  run.makeUvwTags = settings.importUvw && uvwWritten != 0;
  run.makeMaterials = settings.importMaterials && settings.useMaterials;
  run.materialPlacement = settings.groupNested ? settings.nestedMode : kNestedMaterialOnObjects;
  run.removeEmptyPolygonObjects =
      settings.cleanEmptyPolygonObjects || run.materialPlacement == kNestedMaterialOnNull;
}

void BuildSeparator(const ImportSettings& settings, ImportRunState& run) {
  const String text = settings.separatorText.IsEmpty() ? String("::") : settings.separatorText;
  run.separator = String();
  if (settings.separatorSpaces) run.separator += " ";
  run.separator += text;
  if (settings.separatorSpaces) run.separator += " ";
}

Int32 Controller::RunPasses(Timings& t) {
  // The prepare time holds the lookup tables and what an update deletes.
  const Int32 prepareStart = GeGetTimer();
  Int32 status = Timed(t.matrix, &Controller::BuildLookupTables);
  if (status != 0) return status;
  DeleteReplacedObjects();
  t.prepare = GeGetTimer() - prepareStart;

  // The builder passes in their order, each with the slot of its time in the report.
  const struct {
    Int32 Timings::*slot;
    Int32 (Controller::*run)();
  } passes[] = {
      {&Timings::polygons, &Controller::BuildPolygonObjects},
      {&Timings::objects, &Controller::BuildObjectsAndInstances},
      {&Timings::cameras, &Controller::BuildCameras},
      {&Timings::lights, &Controller::BuildLights},
      {&Timings::clean, &Controller::CleanHierarchy},
      {&Timings::optimize, &Controller::OptimizeMeshes},
      {&Timings::sort, &Controller::SortAndStripMarkers},
      {&Timings::refresh, &Controller::Refresh},
  };
  for (const auto& pass : passes) {
    status = Timed(t.*pass.slot, pass.run);
    if (status != 0) return status;
  }

  if (settings->mode != kImportModeUpdate) RemoveDocumentSuffix();
  return 0;
}

Int32 Controller::Timed(Int32& milliseconds, Int32 (Controller::*pass)()) {
  const Int32 start = GeGetTimer();
  const Int32 status = (this->*pass)();
  milliseconds = GeGetTimer() - start;
  return status;
}

Int32 Controller::BuildLookupTables() {
  Int32 status = lookup->BuildObjectPolygonLists();
  if (status != 0 || !settings->groupNested) return status;
  status = lookup->BuildMaterialPolygonLists();
  if (status == 0 && settings->groupByStory) status = lookup->BuildStoryMaterialCounts();
  if (status == 0 && settings->groupByClass) status = lookup->BuildClassMaterialCounts();
  return status;
}

void Controller::DeleteReplacedObjects() {
  cleaner->document = run->document;
  if (settings->mode != kImportModeUpdate) return;
  StatusText(IDS_STATUS_DELETE);
  // The names by which the update knows the nulls that an import made.
  cleaner->names.lights = GeLoadString(IDS_GROUP_LIGHTS);
  cleaner->names.cameras = GeLoadString(IDS_GROUP_CAMERAS);
  cleaner->names.objects = GeLoadString(IDS_GROUP_OBJECTS);
  cleaner->names.instances = GeLoadString(IDS_GROUP_INSTANCES);
  cleaner->names.masters = GeLoadString(IDS_GROUP_MASTERS);
  cleaner->names.target = GeLoadString(IDS_GROUP_TARGET);
  cleaner->names.separator = run->separator;
  cleaner->rebuiltMasters.clear();
  for (Int32 g = 0; run->buildInstances && g < lookup->groupCount; ++g)
    if (lookup->groupRecords[g].kind == kInstanceGroupInstances)
      cleaner->rebuiltMasters.insert(lookup->groupRecords[g].name.GetUtf8());
  cleaner->DeleteStaleObjects(run->importRoot, true, settings->undo);
  attrib->NoteKeptObjects(cleaner->keptCamerasAndLights);
  attrib->ForgetNamedObjects();
  ConsolePrint("%d Object Deleted", cleaner->deletedObjects);
  ConsolePrint(VORPA_RULE_LINE);
  StatusReset();
}

Int32 Controller::BuildPolygonObjects() {
  run->objectsPass = false;
  run->gatherAllPolygons = settings->groupNested;
  StatusText(IDS_STATUS_POLYGONS);
  const Int32 status = hierarchy->BuildHierarchy();
  StatusReset();
  return status;
}

Int32 Controller::BuildObjectsAndInstances() {
  Int32 status = 0;
  if (run->buildInstances) {
    run->objectsPass = true;
    run->gatherAllPolygons = false;
    status = hierarchy->BuildObjectsAndInstances();
  }
  run->objectsPass = false;
  return status;
}

Int32 Controller::BuildCameras() {
  return cameras->ImportCameras();
}

Int32 Controller::BuildLights() {
  // Without its light builder (it could not be made) the import has no lights.
  return lights ? lights->ImportLights() : 0;
}

Int32 Controller::CleanHierarchy() {
  StatusText(IDS_STATUS_CLEAN);
  // What another object links to (a target, an instance's master) stays, empty or not.
  cleaner->NoteReferencedObjects();
  // What an update emptied and did not fill again goes, and the nulls it leaves empty with it.
  if (settings->mode == kImportModeUpdate) cleaner->RemoveUnfilledPolygonObjects(settings->undo);
  if (settings->mode == kImportModeUpdate && run->removeEmptyPolygonObjects)
    cleaner->RemoveEmptyPolygonObjects(run->importRoot, settings->undo);
  // Childless nulls that this import made, or that an update found and left empty, go; the
  // polygon objects that stay are counted. An update records the removals in its undo step;
  // another import's nulls go with its new root.
  cleaner->CleanEmptyObjects(run->importRoot, true, false,
                             settings->undo && settings->mode == kImportModeUpdate);
  attrib->ForgetNamedObjects();
  StatusReset();
  return 0;
}

Int32 Controller::OptimizeMeshes() {
  if (!settings->optimize && !settings->untriangulate) return 0;
  return hierarchy->OptimizeHierarchy(run->importRoot, cleaner->keptPolygonObjects);
}

Int32 Controller::SortAndStripMarkers() {
  StatusText(IDS_STATUS_SORT);
  attrib->PlaceBeforeSorting();
  if (settings->sort) {
    ConsolePrint(VORPA_RULE_LINE);
    ConsolePrint("Sorting....");
    ConsolePrint(VORPA_RULE_LINE);
    SortState state;
    InitSortState(state, run->document, settings->sortOnlyImported);
    // An update reorders objects that were there before it; what a new import made goes whole.
    state.recordUndo = settings->undo && settings->mode == kImportModeUpdate;
    state.leaveKept = true;
    const Int32 status = SortHierarchy(state, run->importRoot);
    FreeSortState(state);
    attrib->ForgetNamedObjects();
    if (status != 0) return status;
  }
  // The marker tags go whether or not sorting ran.
  cleaner->StripNewNullTags(run->importRoot);
  StatusReset();
  return 0;
}

Int32 Controller::Refresh() {
  StatusText(IDS_STATUS_REFRESH);
  run->document->Message(MSG_UPDATE);
  EventAdd();
  if (settings->mode != kImportModeUpdate) {
    run->document->ForceCreateBaseDraw();
    BaseDraw* view = run->document->GetActiveBaseDraw();
    if (view != nullptr && !view->IsViewChecked()) {
      DrawViews(DRAWFLAGS::FORCEFULLREDRAW, view);
      CallCommand(kRefreshCommand);
      view->Message(MSG_UPDATE);
    }
  }
  StatusClear();
  return 0;
}

void Controller::RemoveDocumentSuffix() {
  Filename docName = run->document->GetDocumentName();
  if (docName.CheckSuffix(kSceneFileSuffix) || run->document->GetDocumentPath().IsEmpty()) {
    docName.ClearSuffix();
    run->document->SetDocumentName(docName);
  }
}

void Controller::PrintReport(const Timings& t) {
  const struct {
    const char* label;
    Int32 ms;
  } lines[] = {
      {"File Load Time:         ", t.load},     {"Prepare File Time:      ", t.prepare},
      {"Matrix Create Time:     ", t.matrix},   {"Polygons Create Time:   ", t.polygons},
      {"Objects Create Time:    ", t.objects},  {"Lights Create Time:     ", t.lights},
      {"Cameras Create Time:    ", t.cameras},  {"Hierarchy Clean Time:   ", t.clean},
      {"Optimizing Time:        ", t.optimize}, {"Sort Time:              ", t.sort},
      {"Refresh Time:           ", t.refresh},  {"Total Run Time:         ", t.total},
  };
  ConsolePrint(VORPA_RULE_LINE);
  for (const auto& line : lines) {
    const String seconds = String::FloatToString(line.ms * 0.001, -1, -3, false, ' ');
    ConsolePrintString(String(line.label) + seconds + " seconds");
  }
  ConsolePrint(VORPA_RULE_LINE);
}

// The import options dialog: the one modal dialog of every import. It shows the scene file and what
// its header says, lets the user choose where the import goes (a new document, the current
// document, or an update of the root of an earlier import), edits every import setting and keeps
// named presets of them. Closed with OK it leaves the mode, the update root, the options, the units
// and the scale in the ImportSettings; any other close cancels the import.
//
// The controller's entry is RunImportOptionsDialog.
#pragma once

#include "c4d.h"

#include "VORPA_import_c4d_LogoDialog.h"

struct ImportSettings;
struct ImportRunState;
class Loader;
class BaseObject;

// Dialog resource and gadgets.
enum OptionsDialogId : Int32 {
  DLG_IMPORT_OPTIONS = 11000,
  IDC_LOGO_AREA = 11001,
  IDC_NAME_AREA = 11002,
  IDC_VERSION_TEXT = 11003,
  IDC_CREDIT_LABEL = 11004,
  IDC_CREDIT_LINK = 11005,
  IDC_CREDIT_TEXT = 11006,
  IDC_BUTTON_OK = 11100,
  IDC_BUTTON_CANCEL = 11101,
  IDC_BUTTON_HELP = 11102,
  IDC_FILE_NAME = 11205,
  IDC_FILE_INFO = 11206,
  IDC_TARGET_GROUP = 11303,
  IDC_TARGET_NEW = 11304,
  IDC_TARGET_CURRENT = 11305,
  IDC_TARGET_UPDATE = 11306,
  IDC_TARGET_LIST = 11307,
  IDC_PRESET_POPUP = 11404,
  IDC_PRESET_LOAD = 11405,
  IDC_PRESET_OVERWRITE = 11406,
  IDC_PRESET_RENAME = 11407,
  IDC_PRESET_NEW = 11408,
  IDC_PRESET_DELETE = 11409,
  IDC_DOCUMENT_SCALE = 12401,
  IDC_DOCUMENT_UNIT = 12402,
  IDC_FILE_FACTOR = 12403,
  IDC_FILE_UNIT = 12404,
  IDC_UNIT_FACTOR = 12406,
  // Gadgets only enabled and disabled with the options they belong to.
  IDC_PROJECTION_LABEL = 12202,
  IDC_PHONG_ANGLE_GROUP = 12373,
  IDC_UV_SCALE_GROUP = 12382,
  IDC_OPTIMIZE_LABEL = 12506,
  IDC_TOLERANCE_GROUP = 12507,
  IDC_UNTRIANGULATE_ANGLE_GROUP = 12514,
  IDC_UNTRIANGULATE_LABEL = 12515,
};

// Labels of the file information lines.
enum OptionsDialogString : Int32 {
  IDS_INFO_VERSION = 11202,
  IDS_INFO_FOLDER = 11203,
  IDS_INFO_FILE = 11204,
  IDS_INFO_PROJECT = 11207,
  IDS_INFO_HEADER_VALUE = 11208,
  IDS_INFO_POINTS = 11209,
  IDS_INFO_POLYGONS = 11210,
  IDS_INFO_ELEMENTS = 11211,
  IDS_INFO_CAMERAS = 11212,
  IDS_INFO_LIGHTS = 11213,
};

// Blanks between the colon and the value of each information line, so that the values line up.
constexpr Int32 kInfoBlanksFolder = 14;
constexpr Int32 kInfoBlanksFile = 16;
constexpr Int32 kInfoBlanksProject = 10;
constexpr Int32 kInfoBlanksVersion = 9;
constexpr Int32 kInfoBlanksHeaderValue = 3;
constexpr Int32 kInfoBlanksPoints = 10;
constexpr Int32 kInfoBlanksPolygons = 6;
constexpr Int32 kInfoBlanksElements = 6;
constexpr Int32 kInfoBlanksCameras = 7;
constexpr Int32 kInfoBlanksLights = 11;

// Keys of a preset entry of the preset popup.
constexpr Int32 kPresetEntryIndex = 0;
constexpr Int32 kPresetEntryName = 1;
constexpr Int32 kPresetEntryId = 2;
constexpr Int32 kPresetEntryUser = 3;

// At most this many update targets are listed.
constexpr Int32 kMaxUpdateTargets = 500;

class ImportOptionsDialog : public LogoDialogBase {
 public:
  // The loader has read the scene file's header. fileGiven is not used.
  ImportOptionsDialog(ImportSettings& settings, ImportRunState& run, const Loader& loader,
                      Bool fileGiven);
  ~ImportOptionsDialog() override;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  // Set when an allocation was refused in one of the calls above: the import ends as out of memory.
  Bool memoryRefused = false;

  // Routines of the dialog.
  void PutSettingsToDialog();
  void GetSettingsFromDialog();
  void ComputeUnitScale();
  void ShowFileUnit();
  void ShowDocumentUnit();
  void CollectUpdateTargets(BaseObject* first);
  void ClearTargetList();
  void LoadSettingsFromTarget();
  void RebuildPresetList();
  void FillPresetList();

 private:
  // Adds the popup child and the preset entry of a listed preset (and the blank line after the
  // preset of the settings as found).
  void AddPresetEntry(Int32 child, const String& name, Int32 presetId);
  // Sets the number of listed presets, the first and the last listed id in the settings' copies
  // and in keys 1006, 1007 and 1008 of the preset container.
  void StorePresetKeys(Int32 count, Int32 firstId, Int32 lastId);
  // The popup child of the listed preset with that id; -1 when it is not listed.
  Int32 PresetChild(Int32 presetId) const;
  // The preset entry of the popup's selected child, or null.
  const BaseContainer* SelectedPresetEntry() const;
  // The selected entry when it is a user preset, or null.
  const BaseContainer* SelectedUserPreset() const;
  // Selects the child; the Save, Rename and Delete buttons are enabled for a user preset only.
  void SelectPresetChild(Int32 child);
  // Selects the child of the preset with that id, or the fallback when it is not listed.
  void SelectPreset(Int32 presetId);
  // The child selected when the preset that was selected is gone: "Last import", else "Current
  // settings", else the first child.
  Int32 FallbackPresetChild() const;
  void EnablePresetButtons(Bool enable);
  // The file's unit factor when it is a usable number (finite and above 0), else 1.
  Float64 FileUnitFactor() const;
  // The lowest selected list index below the target count; -1 when none. It names both the root
  // whose settings are shown and the root that OK updates.
  Int32 SelectedTarget();
  void ApplyUnitRules();
  void ApplyMaterialRules();
  void ApplyTextureFolderRule();
  void ApplyCleanEmptyRule();
  void ApplyOptimizeRules();
  void ApplyUntriangulateRules();
  void OkSteps();

  // The commands by group; each answers whether the id was one of its group.
  Bool ButtonCommand(Int32 id);
  Bool TargetCommand(Int32 id, const BaseContainer& msg, Bool update);
  Bool PresetCommand(Int32 id);
  Bool UnitCommand(Int32 id);
  void OptionCommand(Int32 id);
  // The preset buttons.
  void LoadSelectedPreset();
  void OverwriteSelectedPreset();
  void RenameSelectedPreset();
  void MakeNewPreset();
  void DeleteSelectedPreset();
  // The id of a new preset: the one after the last listed preset, at least the first user id; when
  // that id is taken, the one after the highest stored key. NOTOK when that is beyond the largest
  // Int32.
  Int32 NewPresetId() const;

  ImportSettings& settings;
  ImportRunState& run;
  const Loader& loader;
  Filename fileStem;
  SimpleListView targetList;
  BaseSelect* selection;
  Int32 targetCount;
  BaseObject* targets[kMaxUpdateTargets];
  BaseContainer presetEntries;
};

// Opens the options dialog for a scene whose header the loader has read, on the settings of the
// import. Answers 0 when the user confirmed it with OK: settings.mode is then 0 (new document),
// 1 (current document) or 2 (update, with run.importRoot the chosen root), the options, units and
// scale are set, and run.sceneScale. Answers 10002 when the dialog could not be created and 14001
// when it was closed any other way (its resource missing included). The settings keep whatever the
// dialog loaded into them in every case.
[[nodiscard]] Int32 RunImportOptionsDialog(ImportSettings& settings, ImportRunState& run,
                                           const Loader& loader, Bool fileGiven);

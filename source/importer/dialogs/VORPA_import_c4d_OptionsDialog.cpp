/*
 * Runs the modal options dialog of a scene import. It shows the scene file's information and
 * units, the stored options and presets, and the import roots of the active document that an
 * import can update. Values move between the ImportSettings record and the gadgets through
 * PutSettingsToDialog and GetSettingsFromDialog, driven by the SettingFields table, while the
 * Apply*Rules methods enable gadgets from the record's current values. Presets live in the world
 * plugin container kPresetContainerId, and presetEntries mirrors the popup's children so that a
 * child maps to a preset id and back. Every host callback runs inside RefusedAllocationAs, so a
 * refused allocation sets memoryRefused, and RunImportOptionsDialog then reports out of memory.
 */
#include "VORPA_import_c4d_OptionsDialog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "krato_Console.h"
#include "VORPA_import_c4d_Help.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tags.h"

namespace {

// Metres per unit of the unit popup: km, m, cm, mm, micrometre, nanometre, mile, yard, foot, inch.
constexpr Float64 kMetresPerUnit[10] = {1000.0, 1.0,      0.01,   0.001,  1e-6,
                                        1e-9,   1609.344, 0.9144, 0.3048, 0.0254};

// The smallest scale and UV scale: 1e-6 as a 32-bit float.
const Float64 kMinimumScale = static_cast<Float64>(static_cast<Float32>(1e-6));

// The credit line of the header.
const char* const kCreditLabel = "Vorpa importer by";
const char* const kCreditLinkText = "vorpa.example";
const char* const kCreditText = "- manual, updates and support on the web";

// The stored fields that have no gadget in the dialog.
constexpr Int32 kFieldsWithoutGadget[] = {SETTING_RESERVED_GROUPING, SETTING_NO_MATERIALS,
                                          SETTING_IMPORT_NORMALS, SETTING_RESERVED_FINISH};

// True unless the field's key is listed in kFieldsWithoutGadget. Put and Get skip the listed
// fields, so their stored values pass through the dialog unchanged.
Bool HasGadget(const SettingField& field) {
  return std::find(std::begin(kFieldsWithoutGadget), std::end(kFieldsWithoutGadget), field.key) ==
         std::end(kFieldsWithoutGadget);
}

// The range, step and unit of the gadget of each float field.
struct FloatGadget {
  Int32 key;
  Float64 min;
  Float64 max;
  Float64 step;
  Int32 format;
};
// Each row gives the min, max, step and display format handed to SetFloat. For example, the phong
// angle gadget accepts 0 to 180 in steps of 1 and is shown in degrees.
constexpr FloatGadget kFloatGadgets[] = {
    {SETTING_SCALE, 1e-4, 1000.0, 0.1, FORMAT_FLOAT},
    {SETTING_UNIT_VALUE, 0.1, 1000.0, 0.1, FORMAT_FLOAT},
    {SETTING_UV_SCALE, 0.001, 10000.0, 0.001, FORMAT_FLOAT},
    {SETTING_PHONG_ANGLE, 0.0, 180.0, 1.0, FORMAT_DEGREE},
    {SETTING_OPTIMIZE_TOLERANCE, 0.0, 10000.0, 0.01, FORMAT_METER},
    {SETTING_UNTRIANGULATE_ANGLE, 0.0, 90.0, 0.01, FORMAT_DEGREE},
};
// A float field without a row of its own gets the gadget's full range.
constexpr FloatGadget kAnyFloatGadget = {0, -1.0e20, 1.0e20, 1.0, FORMAT_FLOAT};

// Linear search by key. A field without a row gets kAnyFloatGadget, so every float gadget still
// receives a range.
const FloatGadget& FloatGadgetOf(Int32 key) {
  for (const FloatGadget& gadget : kFloatGadgets)
    if (gadget.key == key) return gadget;
  return kAnyFloatGadget;
}

// Returns a colon followed by the given number of blanks, placed between an info label and its
// value. For example, 3 gives ":" plus three spaces.
String Padding(Int32 blanks) {
  return String(":") + String(blanks, ' ');
}

String Number(Float64 value) {
  return String::FloatToString(value, -1, -3, false, ' ');
}

}  // namespace

// Keeps references to the settings, the run state and the loader, so all three must outlive the
// dialog. The selection set may come back null, and every use of selection checks for that.
ImportOptionsDialog::ImportOptionsDialog(ImportSettings& settingsRecord, ImportRunState& runState,
                                         const Loader& sceneLoader, Bool fileGiven)
    : settings(settingsRecord),
      run(runState),
      loader(sceneLoader),
      fileStem(sceneLoader.sceneFile),
      selection(BaseSelect::Alloc()),
      targetCount(0),
      targets{} {
  (void)fileGiven;
  // The stem, the file name without its suffix, is what CollectUpdateTargets compares root names
  // with to preselect a root.
  fileStem.ClearSuffix();
  // The normal pointer is shown while the dialog is open; the destructor sets the busy pointer
  // again.
  SetMousePointer(MOUSE_NORMAL);
}

ImportOptionsDialog::~ImportOptionsDialog() {
  // Frees the popup's entry mirror and the selection set. The pointer change goes through
  // HostCallFromDestructor because it is a host call made during destruction.
  presetEntries.FlushAll();
  BaseSelect::Free(selection);
  HostCallFromDestructor([] { SetMousePointer(MOUSE_BUSY); });
}

Float64 ImportOptionsDialog::FileUnitFactor() const {
  // The factor comes from the scene file: only a finite positive number is used.
  const Float64 f = loader.unitFactor;
  // NaN, infinities, zero and negative factors all fall back to 1. This keeps the reciprocal in
  // ShowFileUnit and the product in ComputeUnitScale from becoming infinite or zero through this
  // factor.
  return (std::isfinite(f) && f > 0.0) ? f : 1.0;
}

// ------------------------------------------------------------------------------------------------
// Layout and initial values

Bool ImportOptionsDialog::CreateLayout() {
  // Gives false, with memoryRefused set, when an allocation is refused inside the lambda.
  // Otherwise it returns the lambda's result, which is whether the dialog resource loaded.
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        const Bool loaded = LoadDialogResource(DLG_IMPORT_OPTIONS);
        SetTitle(String(VORPA_PRODUCT_NAME));
        SetString(IDC_VERSION_TEXT, String(" v " VORPA_VERSION_TEXT));
        SetString(IDC_CREDIT_LABEL, String(kCreditLabel));
        SetLinkGadget(this, IDC_CREDIT_LINK, String(kCreditLinkText),
                      String(VORPA_MAKER_WEB_ADDRESS));
        SetString(IDC_CREDIT_TEXT, String(kCreditText));
        // The list gadget exists only in the loaded resource, so the list view is attached only
        // after a successful load.
        if (loaded) targetList.AttachListView(this, IDC_TARGET_LIST);
        logoArea.SetImage(String("Vorpa_logo.tif"));
        nameArea.SetImage(String("Vorpa_name.tif"));
        // The images are set before the areas are attached, so each area reports its image's size
        // as its minimum from the start.
        AttachUserArea(logoArea, IDC_LOGO_AREA, USERAREAFLAGS::COREMESSAGE);
        AttachUserArea(nameArea, IDC_NAME_AREA, USERAREAFLAGS::COREMESSAGE);
        return loaded;
      },
      &memoryRefused);
}

Bool ImportOptionsDialog::InitValues() {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        // Target: the current document; update only when a target is found.
        SetBool(IDC_TARGET_NEW, false);
        SetBool(IDC_TARGET_CURRENT, true);
        SetBool(IDC_TARGET_UPDATE, false);
        Enable(IDC_TARGET_UPDATE, false);
        Enable(IDC_TARGET_LIST, false);

        // The file's name.
        SetString(IDC_FILE_NAME, loader.sceneFile.GetFileString());

        // The information lines.
        const Bool hasHeaderValue = loader.version >= kSceneVersion211;
        FreeChildren(IDC_FILE_INFO);
        AddChild(IDC_FILE_INFO, 0,
                 GeLoadString(IDS_INFO_FOLDER) + Padding(kInfoBlanksFolder) +
                     loader.sceneFile.GetDirectory().GetString());
        AddChild(IDC_FILE_INFO, 1,
                 GeLoadString(IDS_INFO_FILE) + Padding(kInfoBlanksFile) +
                     loader.sceneFile.GetFileString());
        AddChild(IDC_FILE_INFO, 2,
                 GeLoadString(IDS_INFO_PROJECT) + Padding(kInfoBlanksProject) + loader.headerText2);
        AddChild(IDC_FILE_INFO, 3,
                 GeLoadString(IDS_INFO_VERSION) + Padding(kInfoBlanksVersion) + loader.versionText);
        // The header value line exists only for files of version kSceneVersion211 or later, and
        // its presence shifts the child ids of the count lines by one.
        if (hasHeaderValue)
          AddChild(IDC_FILE_INFO, 4,
                   GeLoadString(IDS_INFO_HEADER_VALUE) + Padding(kInfoBlanksHeaderValue) +
                       String::IntToString(loader.headerValue));
        // An empty child with id -1 separates the header lines from the count lines.
        AddChild(IDC_FILE_INFO, -1, String());
        // The section counts, one line each, after the header lines.
        struct CountLine {
          Int32 text;
          Int32 blanks;
          Int32 section;
        };
        static constexpr CountLine kCountLines[] = {
            {IDS_INFO_POINTS, kInfoBlanksPoints, SECTION_POINT},
            {IDS_INFO_POLYGONS, kInfoBlanksPolygons, SECTION_POLYGON},
            {IDS_INFO_ELEMENTS, kInfoBlanksElements, SECTION_ELEMENT},
            {IDS_INFO_CAMERAS, kInfoBlanksCameras, SECTION_CAMERA},
            {IDS_INFO_LIGHTS, kInfoBlanksLights, SECTION_LIGHT}};
        // Child ids continue after the header lines: from 5 when the header value line was added,
        // otherwise from 4. For example, a newer file gets points at 5 and lights at 9.
        Int32 r = hasHeaderValue ? 5 : 4;
        for (const CountLine& line : kCountLines)
          AddChild(IDC_FILE_INFO, r++,
                   GeLoadString(line.text) + Padding(line.blanks) +
                       String::IntToString(loader.sectionCounts[line.section]));

        // The unit popup: the unit names of strings 0 to 9.
        FreeChildren(SETTING_UNIT_INDEX);
        // String i names popup child i, and ComputeUnitScale uses that same index into
        // kMetresPerUnit. The strings therefore have to follow the table's order.
        for (Int32 i = 0; i < 10; ++i) AddChild(SETTING_UNIT_INDEX, i, GeLoadString(i));

        // Units of the file and of the document.
        ShowFileUnit();
        ShowDocumentUnit();

        // The settings as they came in, then those of the last OK (defaults when there is none).
        settings.SavePreset(kPresetAsFound, true, GeLoadString(IDS_PRESET_AS_FOUND));
        // The order matters here. The as-found preset is saved before LoadPreset replaces the
        // record with the last OK's values, so it keeps the settings the dialog was opened with.
        settings.LoadPreset(kPresetLastOk);

        // Show them.
        PutSettingsToDialog();

        // The presets, with the last OK selected.
        FreeChildren(IDC_PRESET_POPUP);
        // Rebuilds presetEntries from the world container. The last-OK entry is then selected when
        // it is listed, and the preset buttons start disabled.
        RebuildPresetList();
        const Int32 lastOk = PresetChild(kPresetLastOk);
        if (lastOk >= 0) SetInt32(IDC_PRESET_POPUP, lastOk);
        EnablePresetButtons(false);

        // The update targets of the active document.
        ClearTargetList();
        BaseContainer layout;
        layout.SetInt32(LV_COLUMN_NAME, LV_COLUMN_TEXT);
        // One text column holds the root names.
        targetList.SetLayout(1, layout);
        BaseDocument* doc = GetActiveDocument();
        // Only the active document's top-level objects and the nulls below them are searched.
        // Without a document the list stays empty.
        if (doc) CollectUpdateTargets(doc->GetFirstObject());
        targetList.DataChanged();

        // Update can be chosen only when a target was found.
        if (targetCount > 0) {
          // The list becomes usable only when the mode is already update, either from the settings
          // or because CollectUpdateTargets preselected a root named like the file.
          if (settings.mode == kImportModeUpdate) Enable(IDC_TARGET_LIST, true);
          Enable(IDC_TARGET_UPDATE, true);
        }

        // The settings of a preselected root, and the presets with its entry.
        LoadSettingsFromTarget();
        // LoadSettingsFromTarget may have just stored the from-tag preset, so the popup is filled
        // again afterwards to list and select it.
        FillPresetList();
        return true;
      },
      &memoryRefused);
}

// ------------------------------------------------------------------------------------------------
// Units

void ImportOptionsDialog::ShowFileUnit() {
  String name;
  Float64 factor = 1.0;
  // A known file unit shows one of the popup's unit names with a factor of 1. Unit 6 shows string
  // 1 with the reciprocal of the file's factor, so a factor of 0.25 shows 4. Any other value shows
  // an empty name and a factor of 1.
  switch (loader.fileUnit) {
    case 1: name = GeLoadString(1); break;
    case 2: name = GeLoadString(2); break;
    case 3: name = GeLoadString(3); break;
    case 4: name = GeLoadString(9); break;
    case 5: name = GeLoadString(8); break;
    case 6:
      name = GeLoadString(1);
      factor = 1.0 / FileUnitFactor();
      break;
    default: break;
  }
  SetString(IDC_FILE_UNIT, name);
  // The factor is formatted for display only; nothing reads it back.
  SetString(IDC_FILE_FACTOR, Number(factor));
}

void ImportOptionsDialog::ShowDocumentUnit() {
  BaseDocument* doc = GetActiveDocument();
  BaseContainer* bc = doc ? doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT) : nullptr;
  const CustomDataType* data =
      bc ? bc->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE) : nullptr;
  // Without an active document, its document settings or the unit-scale data, both gadgets keep
  // what they showed before.
  if (!data) return;
  Float scale = 1.0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::UNDEFINED;
  static_cast<const UnitScaleData*>(data)->GetUnitScale(scale, unit);
  const Int32 u = static_cast<Int32>(unit);
  // Document unit codes 1 to 10 map to popup strings 0 to 9. A code outside that range leaves the
  // unit name unchanged, while the scale is still shown.
  if (u >= 1 && u <= 10) SetString(IDC_DOCUMENT_UNIT, GeLoadString(u - 1));
  SetString(IDC_DOCUMENT_SCALE, Number(scale));
}

void ImportOptionsDialog::ComputeUnitScale() {
  // Reads the four unit gadgets into the record first, so the factor reflects what the dialog
  // shows. The scale gadget is read even when unit mode is off.
  GetFloat(SETTING_SCALE, settings.scale);
  GetBool(SETTING_USE_UNIT, settings.useUnit);
  GetFloat(SETTING_UNIT_VALUE, settings.unitValue);
  GetInt32(SETTING_UNIT_INDEX, settings.unitIndex);
  // With unit mode off, unitFactor keeps whatever value it had before.
  if (!settings.useUnit) return;
  Float64 product = 1.0;
  // An index outside the ten table entries counts as a product of 1, whatever the unit value is.
  if (settings.unitIndex >= 0 && settings.unitIndex < 10)
    product = settings.unitValue * kMetresPerUnit[settings.unitIndex];
  // Worked example: a value of 2 at index 2 (0.01 m) gives a product of 0.02. With a file factor
  // of 1, the denominator is 0.02 and unitFactor is 50.
  const Float64 denominator = product * FileUnitFactor();
  // A unit value of 0 (possible from a stored preset or tag) would give an infinite scale.
  settings.unitFactor =
      (std::isfinite(denominator) && denominator != 0.0) ? 1.0 / denominator : 1.0;
}

// ------------------------------------------------------------------------------------------------
// Settings and gadgets

void ImportOptionsDialog::PutSettingsToDialog() {
  // Each SettingField names its gadget id (key), its type and a member pointer into
  // ImportSettings, so one loop fills every gadget the dialog has.
  Int32 count = 0;
  const SettingField* fields = SettingFields(&count);
  for (Int32 i = 0; i < count; ++i) {
    const SettingField& f = fields[i];
    if (!HasGadget(f)) continue;
    switch (f.type) {
      case SettingType::Bool: SetBool(f.key, settings.*f.boolField); break;
      case SettingType::Int32: SetInt32(f.key, settings.*f.intField); break;
      case SettingType::Float: {
        // Float gadgets take their range, step and display format on every set, so each call looks
        // up the field's row.
        const FloatGadget& g = FloatGadgetOf(f.key);
        SetFloat(f.key, settings.*f.floatField, g.min, g.max, g.step, g.format);
        break;
      }
      case SettingType::String: SetString(f.key, settings.*f.stringField); break;
      case SettingType::Filename: SetFilename(f.key, settings.*f.fileField); break;
    }
  }

  // The computed unit factor.
  if (settings.useUnit) {
    // Recomputed from the gadgets that were just filled, so the shown factor matches the record.
    ComputeUnitScale();
    SetString(IDC_UNIT_FACTOR,
              String("x") + String::FloatToString(settings.unitFactor, -1, 5, false, ' '));
  } else {
    SetString(IDC_UNIT_FACTOR, String());
  }

  // The enabling rules.
  ApplyUnitRules();
  // Grouping by element is offered only for files of version kSceneVersion250 or later.
  Enable(SETTING_GROUP_BY_ELEMENT, loader.version >= kSceneVersion250);
  ApplyMaterialRules();
  Enable(SETTING_NESTED_MODE, settings.groupNested);
  Enable(IDC_UV_SCALE_GROUP, settings.importUvw);
  Enable(IDC_PHONG_ANGLE_GROUP, settings.phong);
  ApplyOptimizeRules();
  ApplyUntriangulateRules();
  Enable(SETTING_SORT_ONLY_IMPORTED, settings.sort);
  ApplyCleanEmptyRule();
  // With nested grouping off, the mode gadget shows 1 while the record's nestedMode is left as it
  // was. GetSettingsFromDialog then restores the stored mode.
  if (!settings.groupNested) SetInt32(SETTING_NESTED_MODE, 1);

  // N-gons always use the angle.
  if (settings.untriangulateNgons) {
    // While n-gons are chosen, use angle is forced on and locked, in the gadget and in the record
    // alike.
    SetBool(SETTING_UNTRIANGULATE_USE_ANGLE, true);
    settings.untriangulateUseAngle = true;
    Enable(SETTING_UNTRIANGULATE_USE_ANGLE, false);
  }
}

void ImportOptionsDialog::GetSettingsFromDialog() {
  // Without nesting the mode's gadget only shows what the import uses then; the stored mode stays.
  const Int32 nestedMode = settings.nestedMode;
  Int32 count = 0;
  const SettingField* fields = SettingFields(&count);
  for (Int32 i = 0; i < count; ++i) {
    const SettingField& f = fields[i];
    if (!HasGadget(f)) continue;
    switch (f.type) {
      case SettingType::Bool: GetBool(f.key, settings.*f.boolField); break;
      case SettingType::Int32: GetInt32(f.key, settings.*f.intField); break;
      case SettingType::Float: GetFloat(f.key, settings.*f.floatField); break;
      case SettingType::String: GetString(f.key, settings.*f.stringField); break;
      case SettingType::Filename: GetFilename(f.key, settings.*f.fileField); break;
    }
  }
  // For example, a stored mode of 3 survives a dialog whose gadget showed 1 because nested
  // grouping was off.
  if (!settings.groupNested) settings.nestedMode = nestedMode;
}

void ImportOptionsDialog::ApplyUnitRules() {
  // Unit mode and a fixed scale exclude each other: the unit value and unit popup are enabled
  // exactly when the scale gadget is not.
  Enable(SETTING_UNIT_VALUE, settings.useUnit);
  Enable(SETTING_UNIT_INDEX, settings.useUnit);
  Enable(SETTING_SCALE, !settings.useUnit);
}

void ImportOptionsDialog::ApplyMaterialRules() {
  // Projection and texture gadgets need both the use option and the import option. The texture
  // folder additionally needs import textures (see ApplyTextureFolderRule).
  const Bool materials = settings.useMaterials && settings.importMaterials;
  Enable(SETTING_IMPORT_MATERIALS, settings.useMaterials);
  Enable(IDC_PROJECTION_LABEL, materials);
  Enable(SETTING_IMPORT_TEXTURES, materials);
  Enable(SETTING_PROJECTION, materials);
  ApplyTextureFolderRule();
}

void ImportOptionsDialog::ApplyTextureFolderRule() {
  Enable(SETTING_TEXTURE_FOLDER,
         settings.useMaterials && settings.importMaterials && settings.importTextures);
}

void ImportOptionsDialog::ApplyCleanEmptyRule() {
  // Cleaning empty polygon objects is disabled only in one combination: nested grouping together
  // with the material-on-null mode.
  Enable(SETTING_CLEAN_EMPTY_POLYGON_OBJECTS,
         !settings.groupNested || settings.nestedMode != kNestedMaterialOnNull);
}

void ImportOptionsDialog::ApplyOptimizeRules() {
  Enable(SETTING_OPTIMIZE_POLYGONS, settings.optimize);
  Enable(SETTING_OPTIMIZE_UNUSED_POINTS, settings.optimize);
  Enable(SETTING_OPTIMIZE_POINTS, settings.optimize);
  Enable(IDC_OPTIMIZE_LABEL, settings.optimize);
  // The tolerance applies only to point optimizing, so its group needs both switches.
  Enable(IDC_TOLERANCE_GROUP, settings.optimize && settings.optimizePoints);
}

void ImportOptionsDialog::ApplyUntriangulateRules() {
  Enable(SETTING_UNTRIANGULATE_USE_ANGLE, settings.untriangulate);
  Enable(SETTING_UNTRIANGULATE_NGONS, settings.untriangulate);
  Enable(IDC_UNTRIANGULATE_ANGLE_GROUP, settings.untriangulate);
  Enable(IDC_UNTRIANGULATE_LABEL, settings.untriangulate);
}

// ------------------------------------------------------------------------------------------------
// Update targets

void ImportOptionsDialog::CollectUpdateTargets(BaseObject* first) {
  const String stemName = fileStem.GetFileString();
  for (BaseObject* op = first; op; op = op->GetNext()) {
    // At most kMaxUpdateTargets roots are collected. The check runs at every object on every
    // level, so each recursion level stops adding once the array is full.
    if (targetCount >= kMaxUpdateTargets) return;
    // Only null objects are considered; other objects and everything below them are skipped.
    if (op->GetType() != Onull) continue;
    // A null that is not an import root is searched below. An import root's own children are never
    // searched.
    if (!IsImportRoot(op)) {
      CollectUpdateTargets(op->GetDown());
      continue;
    }
    // targetCount is shared with the recursive calls, so indices continue across levels. The list
    // item and the targets entry use the same index.
    const Int32 index = targetCount;
    targets[index] = op;
    BaseContainer item;
    item.SetString(LV_COLUMN_NAME, op->GetName());
    targetList.SetItem(index, item);
    // A root named like the file is preselected and switches the dialog to update. Once the mode
    // is update the condition fails, so only the first such root gets selected.
    if (StringsEqual(op->GetName(), stemName) && settings.mode != kImportModeUpdate) {
      if (selection) {
        selection->DeselectAll();
        selection->Select(index);
        targetList.SetSelection(selection);
      }
      Enable(IDC_TARGET_LIST, true);
      SetBool(IDC_TARGET_UPDATE, true);
      SetBool(IDC_TARGET_NEW, false);
      SetBool(IDC_TARGET_CURRENT, false);
      settings.mode = kImportModeUpdate;
    }
    targetCount = index + 1;
  }
}

void ImportOptionsDialog::ClearTargetList() {
  const Int32 count = targetList.GetItemCount();
  for (Int32 i = 0; i < count; ++i) targetList.RemoveItem(i);
  for (Int32 i = 0; i < kMaxUpdateTargets; ++i) targets[i] = nullptr;
  targetCount = 0;
}

Int32 ImportOptionsDialog::SelectedTarget() {
  // Returns -1 when there is no selection set or nothing is selected.
  if (!selection || targetList.GetSelection(selection) == 0) return -1;
  Int32 a = 0, b = 0;
  // GetRange finds the first selected range within the targets, and its start is the index of the
  // selected root.
  return selection->GetRange(0, targetCount, &a, &b) ? a : -1;
}

void ImportOptionsDialog::LoadSettingsFromTarget() {
  Bool update = false;
  // Tag settings are read only while update is chosen and the selected root carries the tag.
  GetBool(IDC_TARGET_UPDATE, update);
  if (update) {
    const Int32 index = SelectedTarget();
    BaseTag* tag = index >= 0 ? targets[index]->GetTag(ID_VORPA_TAG) : nullptr;
    if (tag) {
      VorpaTag reader;
      // The tag's settings replace the record, are kept as the from-tag preset, and are then
      // shown.
      reader.ReadSettingsFromTag(tag, settings);
      settings.SavePreset(kPresetFromTag, true, GeLoadString(IDS_PRESET_FROM_TAG));
      PutSettingsToDialog();
      return;
    }
  }
  // Otherwise a from-tag preset left from an earlier selection is removed so that FillPresetList
  // cannot select it. The host's container is copied, changed and written back.
  if (const BaseContainer* world = GetWorldPluginData(kPresetContainerId)) {
    if (world->GetDataPointer(kPresetFromTag)) {
      BaseContainer copy = *world;
      copy.RemoveData(kPresetFromTag);
      SetWorldPluginData(kPresetContainerId, copy);
    }
  }
}

// ------------------------------------------------------------------------------------------------
// Presets

void ImportOptionsDialog::RebuildPresetList() {
  // presetEntries and the popup's children are rebuilt together, and every caller frees the
  // popup's children first.
  presetEntries.FlushAll();
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  // Without a stored container, the record's preset counts are zeroed and the popup stays empty.
  if (!world) {
    settings.presetCount = 0;
    settings.currentPreset = 0;
    settings.lastPresetId = 0;
    return;
  }
  settings.presetCount = world->GetInt32(kPresetKeyCount);
  settings.currentPreset = world->GetInt32(kPresetKeyCurrent);
  settings.lastPresetId = world->GetInt32(kPresetKeyLast);

  Int32 listed = 0;
  Int32 firstId = 0;
  Int32 lastId = 0;
  // Presets are the container-typed values of the world container, taken in its order. Entries
  // without the listed flag are skipped, and scalar keys such as the count are not containers.
  for (Int32 i = 0; i < world->GetCount(); ++i) {
    const GeData* d = world->GetIndexData(i);
    if (!d || d->GetType() != DA_CONTAINER) continue;
    const BaseContainer& preset = d->GetContainer();
    if (!preset.GetBool(kPresetKeyListed)) continue;
    const Int32 id = preset.GetInt32(kPresetKeyId);
    AddPresetEntry(listed, preset.GetString(kPresetKeyName), id);
    if (listed == 0) firstId = id;
    lastId = id;
    ++listed;
  }
  // Count, current and last are rewritten from what was actually listed. For example, listed ids
  // 1, 2 and 7 give count 3, current 1 and last 7.
  StorePresetKeys(listed, firstId, lastId);
}

void ImportOptionsDialog::AddPresetEntry(Int32 child, const String& name, Int32 presetId) {
  // The key in presetEntries and kPresetEntryIndex both equal the child id, so
  // GetContainerInstance(child) finds the entry of the chosen child.
  AddChild(IDC_PRESET_POPUP, child, name);
  BaseContainer entry;
  entry.SetInt32(kPresetEntryIndex, child);
  entry.SetString(kPresetEntryName, name);
  entry.SetInt32(kPresetEntryId, presetId);
  // Presets with ids above kPresetLastBuiltin belong to the user and are the only ones that may be
  // renamed, overwritten or deleted.
  entry.SetBool(kPresetEntryUser, presetId > kPresetLastBuiltin);
  // The entries are added in the order of their children, each under a new key.
  presetEntries.InsertData(child, GeData(entry));
  // A child with id -1 and no text follows the as-found entry. It has no entry in presetEntries.
  if (presetId == kPresetAsFound) AddChild(IDC_PRESET_POPUP, -1, String());
}

void ImportOptionsDialog::StorePresetKeys(Int32 count, Int32 firstId, Int32 lastId) {
  settings.presetCount = count;
  settings.currentPreset = firstId;
  settings.lastPresetId = lastId;
  // Written into the host's container in place: a copy would cost as much as all stored presets.
  BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  if (!world) return;
  world->SetInt32(kPresetKeyCount, count);
  world->SetInt32(kPresetKeyCurrent, firstId);
  world->SetInt32(kPresetKeyLast, lastId);
  SetWorldPluginData(kPresetContainerId, *world);
}

void ImportOptionsDialog::FillPresetList() {
  // The children move when the entry of the selected import comes or goes: the selection follows
  // the preset by its id.
  const BaseContainer* entry = SelectedPresetEntry();
  // When nothing was selected, FallbackPresetChild picks the child afterwards.
  const Bool hadSelection = entry != nullptr;
  const Int32 selectedId = hadSelection ? entry->GetInt32(kPresetEntryId) : 0;

  FreeChildren(IDC_PRESET_POPUP);
  RebuildPresetList();

  // A listed from-tag preset takes precedence over the previous selection, since it holds the
  // selected root's settings.
  if (PresetChild(kPresetFromTag) >= 0)
    SelectPreset(kPresetFromTag);
  else if (hadSelection)
    SelectPreset(selectedId);
  else
    SelectPresetChild(FallbackPresetChild());
}

void ImportOptionsDialog::SelectPreset(Int32 presetId) {
  const Int32 child = PresetChild(presetId);
  SelectPresetChild(child >= 0 ? child : FallbackPresetChild());
}

Int32 ImportOptionsDialog::FallbackPresetChild() const {
  // The fallback order is last OK, then as found, then child 0.
  Int32 child = PresetChild(kPresetLastOk);
  if (child < 0) child = PresetChild(kPresetAsFound);
  return child < 0 ? 0 : child;
}

void ImportOptionsDialog::SelectPresetChild(Int32 child) {
  SetInt32(IDC_PRESET_POPUP, child);
  // The preset buttons are enabled only for a user preset; a child without an entry disables them.
  const BaseContainer* entry = presetEntries.GetContainerInstance(child);
  EnablePresetButtons(entry && entry->GetBool(kPresetEntryUser));
}

Int32 ImportOptionsDialog::PresetChild(Int32 presetId) const {
  // Linear search by preset id that returns the entry's child. It gives -1 when the preset is not
  // listed.
  for (Int32 i = 0; i < presetEntries.GetCount(); ++i) {
    const GeData* d = presetEntries.GetIndexData(i);
    if (d && d->GetType() == DA_CONTAINER && d->GetContainer().GetInt32(kPresetEntryId) == presetId)
      return d->GetContainer().GetInt32(kPresetEntryIndex);
  }
  return -1;
}

const BaseContainer* ImportOptionsDialog::SelectedPresetEntry() const {
  Int32 child = 0;
  // A failed read or a negative child both count as no selection.
  if (!GetInt32(IDC_PRESET_POPUP, child) || child < 0) return nullptr;
  return presetEntries.GetContainerInstance(child);
}

const BaseContainer* ImportOptionsDialog::SelectedUserPreset() const {
  const BaseContainer* entry = SelectedPresetEntry();
  return (entry && entry->GetBool(kPresetEntryUser)) ? entry : nullptr;
}

void ImportOptionsDialog::EnablePresetButtons(Bool enable) {
  Enable(IDC_PRESET_RENAME, enable);
  Enable(IDC_PRESET_DELETE, enable);
  Enable(IDC_PRESET_OVERWRITE, enable);
}

// ------------------------------------------------------------------------------------------------
// Commands

void ImportOptionsDialog::OkSteps() {
  // The mode from the radio buttons.
  Bool isNew = false, isCurrent = false, isUpdate = false;
  GetBool(IDC_TARGET_NEW, isNew);
  GetBool(IDC_TARGET_CURRENT, isCurrent);
  GetBool(IDC_TARGET_UPDATE, isUpdate);
  (void)isNew;
  // New gives 0, current gives 1 and update gives 2.
  settings.mode = 2 * (isUpdate ? 1 : 0) + (isCurrent ? 1 : 0);

  // An update needs a selected root; without one the import goes into the current document. The
  // root updated is the one whose settings the dialog showed.
  if (settings.mode == kImportModeUpdate) {
    // Only the root's pointer goes to the run state; its settings were loaded when it was
    // selected.
    const Int32 index = SelectedTarget();
    if (index < 0)
      settings.mode = kImportModeCurrentDocument;
    else
      run.importRoot = targets[index];
  }

  // The options, kept as the preset of the last OK.
  GetSettingsFromDialog();
  // The unit factor is recomputed from the gadgets. The options are then saved as the last-OK
  // preset before the scales below are replaced or clamped.
  ComputeUnitScale();
  settings.SavePreset(kPresetLastOk, true, GeLoadString(IDS_PRESET_LAST_OK));

  // The scales.
  if (settings.useUnit) settings.scale = settings.unitFactor;
  // Both scales are clamped from below only.
  if (settings.scale < kMinimumScale) settings.scale = kMinimumScale;
  if (settings.uvScale < kMinimumScale) settings.uvScale = kMinimumScale;
  // In unit mode the file factor cancels out. For example, 2 × 0.01 m with a file factor of 4
  // gives unitFactor 1/0.08 = 12.5, and a scene scale of 4 × 12.5 = 50.
  run.sceneScale = FileUnitFactor() * settings.scale;

  // The list holds no object after the dialog.
  ClearTargetList();
}

Bool ImportOptionsDialog::Command(Int32 id, const BaseContainer& msg) {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        // The update list can be used only while Update is chosen.
        Bool update = false;
        GetBool(IDC_TARGET_UPDATE, update);
        // Runs for every command before dispatch, so the list follows the update button whatever
        // gadget changed.
        Enable(IDC_TARGET_LIST, update);

        // Handlers are tried in order, and each returns true when it owns the id. OptionCommand
        // takes the rest, and the host always gets true.
        if (ButtonCommand(id)) return true;
        if (TargetCommand(id, msg, update)) return true;
        if (PresetCommand(id)) return true;
        if (UnitCommand(id)) return true;
        OptionCommand(id);
        return true;
      },
      &memoryRefused);
}

Bool ImportOptionsDialog::ButtonCommand(Int32 id) {
  switch (id) {
    // Both OK ids run OkSteps before closing with a positive result.
    case IDC_BUTTON_OK:
    case IDC_OK:
      OkSteps();
      Close(true);
      return true;

    case IDC_BUTTON_CANCEL:
    case IDC_CANCEL:
      // Cancel skips OkSteps; the list is emptied just as on OK.
      ClearTargetList();
      Close(false);
      return true;

    case IDC_BUTTON_HELP: {
      Help help;
      help.ExecuteHelp(GetActiveDocument());
      return true;
    }

    default: return false;
  }
}

Bool ImportOptionsDialog::TargetCommand(Int32 id, const BaseContainer& msg, Bool update) {
  switch (id) {
    case IDC_TARGET_GROUP:
      // Update chosen without a selected root: the first root is taken.
      if (update && selection && targetList.GetSelection(selection) == 0) {
        selection->DeselectAll();
        selection->Select(0);
        targetList.SetSelection(selection);
      }
      LoadSettingsFromTarget();
      FillPresetList();
      return true;

    case IDC_TARGET_LIST:
      // Only a selection change reloads; other list actions have no effect.
      if (msg.GetInt32(BFM_ACTION_VALUE) == LV_SIMPLE_SELECTIONCHANGED) {
        LoadSettingsFromTarget();
        FillPresetList();
      }
      return true;

    default: return false;
  }
}

Bool ImportOptionsDialog::PresetCommand(Int32 id) {
  switch (id) {
    case IDC_PRESET_POPUP:
    // Choosing in the popup loads the preset at once, like the load button.
    case IDC_PRESET_LOAD: LoadSelectedPreset(); return true;
    case IDC_PRESET_OVERWRITE: OverwriteSelectedPreset(); return true;
    case IDC_PRESET_RENAME: RenameSelectedPreset(); return true;
    case IDC_PRESET_NEW: MakeNewPreset(); return true;
    case IDC_PRESET_DELETE: DeleteSelectedPreset(); return true;
    default: return false;
  }
}

void ImportOptionsDialog::LoadSelectedPreset() {
  const BaseContainer* entry = SelectedPresetEntry();
  // With nothing selected, the buttons are disabled and the settings stay unchanged.
  if (!entry) {
    EnablePresetButtons(false);
    return;
  }
  settings.LoadPreset(entry->GetInt32(kPresetEntryId));
  PutSettingsToDialog();
  EnablePresetButtons(entry->GetBool(kPresetEntryUser));
}

void ImportOptionsDialog::OverwriteSelectedPreset() {
  const BaseContainer* entry = SelectedUserPreset();
  if (!entry) return;
  // The gadgets' values go into the record, which is saved under the preset's id and existing
  // name.
  GetSettingsFromDialog();
  settings.SavePreset(entry->GetInt32(kPresetEntryId), true, entry->GetString(kPresetEntryName));
}

void ImportOptionsDialog::RenameSelectedPreset() {
  const BaseContainer* entry = SelectedUserPreset();
  if (!entry) return;
  const Int32 presetId = entry->GetInt32(kPresetEntryId);
  String name = entry->GetString(kPresetEntryName);
  // A cancelled rename dialog changes nothing.
  if (!RenameDialog(&name)) return;
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  // The name is changed in a copy that is written back whole. A preset missing from the container
  // is skipped, but the popup is rebuilt anyway.
  if (world && world->GetContainerInstance(presetId)) {
    BaseContainer copy = *world;
    copy.GetContainerInstance(presetId)->SetString(kPresetKeyName, name);
    SetWorldPluginData(kPresetContainerId, copy);
  }
  FreeChildren(IDC_PRESET_POPUP);
  RebuildPresetList();
  SelectPreset(presetId);
}

void ImportOptionsDialog::MakeNewPreset() {
  String name = GeLoadString(IDS_PRESET_NEW_NAME);
  if (!RenameDialog(&name)) return;
  const Int32 newId = NewPresetId();
  // NOTOK means no free id fits in Int32.
  if (newId == NOTOK) {
    WarningDialog(GeLoadString(IDS_PRESET_NO_FREE_ID));
    return;
  }
  GetSettingsFromDialog();
  settings.SavePreset(newId, true, name);
  // A preset stored under a new id comes after all others: its entry is added at the end of the
  // popup instead of listing every preset again, so that adding one costs the same however many
  // there are.
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  // Fast path: when the new id is the container's last key, a full rebuild would also list it
  // last.
  if (world && world->GetCount() > 0 && world->GetIndexId(world->GetCount() - 1) == newId) {
    const Int32 child = presetEntries.GetCount();
    const BaseContainer* first = presetEntries.GetContainerInstance(0);
    // firstId is the first listed entry's id, or the new id when the popup had no entries.
    const Int32 firstId = first ? first->GetInt32(kPresetEntryId) : newId;
    AddPresetEntry(child, name, newId);
    StorePresetKeys(child + 1, firstId, newId);
    SelectPresetChild(child);
    return;
  }
  FreeChildren(IDC_PRESET_POPUP);
  RebuildPresetList();
  SelectPreset(newId);
}

Int32 ImportOptionsDialog::NewPresetId() const {
  constexpr Int64 kLargestId = std::numeric_limits<Int32>::max();
  // After the last listed preset, counted in 64 bits: an id from the preferences cannot wrap.
  Int64 id = std::max<Int64>(Int64(settings.lastPresetId) + 1, kPresetFirstUser);
  // Never replace a stored preset: when that id is taken, go above every stored key.
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  // When the candidate id is taken, every stored key is checked, and the result becomes one above
  // the largest key.
  if (world && id <= kLargestId && world->GetDataPointer(static_cast<Int32>(id))) {
    for (Int32 i = 0; i < world->GetCount(); ++i)
      id = std::max<Int64>(id, Int64(world->GetIndexId(i)) + 1);
  }
  // For example, a lastPresetId at the Int32 maximum gives 2^31, which does not fit, so the result
  // is NOTOK.
  return id <= kLargestId ? static_cast<Int32>(id) : NOTOK;
}

void ImportOptionsDialog::DeleteSelectedPreset() {
  // Only the selected preset, and only when it is one of the user's: the built-in presets stay.
  const BaseContainer* entry = SelectedUserPreset();
  if (!entry) return;
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  if (world) {
    BaseContainer copy = *world;
    // The id is removed from a copy, and the copy replaces the stored container.
    copy.RemoveData(entry->GetInt32(kPresetEntryId));
    SetWorldPluginData(kPresetContainerId, copy);
  }
  FreeChildren(IDC_PRESET_POPUP);
  RebuildPresetList();
  // After a delete the first child is selected, but its settings are not loaded.
  SelectPresetChild(0);
}

Bool ImportOptionsDialog::UnitCommand(Int32 id) {
  switch (id) {
    // A scale change only reads the value; no rule in the dialog depends on it.
    case SETTING_SCALE: GetFloat(SETTING_SCALE, settings.scale); return true;

    case SETTING_USE_UNIT:
    case SETTING_UNIT_VALUE:
    case SETTING_UNIT_INDEX:
      // The whole dialog is shown again from the record: take every gadget into it first, so
      // that no other change of the user is undone.
      GetSettingsFromDialog();
      if (id == SETTING_USE_UNIT) ApplyUnitRules();
      PutSettingsToDialog();
      return true;

    default: return false;
  }
}

void ImportOptionsDialog::OptionCommand(Int32 id) {
  switch (id) {
    case SETTING_GROUP_NESTED:
      // Each case reads the gadgets its rule needs into the record and then reapplies only that
      // rule.
      GetBool(SETTING_GROUP_NESTED, settings.groupNested);
      Enable(SETTING_NESTED_MODE, settings.groupNested);
      ApplyCleanEmptyRule();
      break;

    case SETTING_NESTED_MODE:
      GetInt32(SETTING_NESTED_MODE, settings.nestedMode);
      ApplyCleanEmptyRule();
      break;

    case SETTING_SEPARATOR_TEXT: {
      String text;
      GetString(SETTING_SEPARATOR_TEXT, text);
      // An empty separator is replaced with "::" in the gadget only; the record gets it at the
      // next read of the gadgets.
      if (IsStringEmpty(text)) SetString(SETTING_SEPARATOR_TEXT, String("::"));
      break;
    }

    case SETTING_IMPORT_MATERIALS:
    case SETTING_USE_MATERIALS:
      GetBool(SETTING_USE_MATERIALS, settings.useMaterials);
      GetBool(SETTING_IMPORT_MATERIALS, settings.importMaterials);
      // All three material switches are read because the enabling rules use all of them.
      GetBool(SETTING_IMPORT_TEXTURES, settings.importTextures);
      ApplyMaterialRules();
      break;

    case SETTING_IMPORT_TEXTURES:
      GetBool(SETTING_USE_MATERIALS, settings.useMaterials);
      GetBool(SETTING_IMPORT_MATERIALS, settings.importMaterials);
      GetBool(SETTING_IMPORT_TEXTURES, settings.importTextures);
      ApplyTextureFolderRule();
      break;

    case SETTING_PHONG:
      GetBool(SETTING_PHONG, settings.phong);
      Enable(IDC_PHONG_ANGLE_GROUP, settings.phong);
      break;

    case SETTING_IMPORT_UVW:
      GetBool(SETTING_IMPORT_UVW, settings.importUvw);
      Enable(IDC_UV_SCALE_GROUP, settings.importUvw);
      break;

    case SETTING_OPTIMIZE:
      GetBool(SETTING_OPTIMIZE, settings.optimize);
      GetBool(SETTING_OPTIMIZE_POINTS, settings.optimizePoints);
      ApplyOptimizeRules();
      break;

    case SETTING_OPTIMIZE_POINTS:
      GetBool(SETTING_OPTIMIZE, settings.optimize);
      GetBool(SETTING_OPTIMIZE_POINTS, settings.optimizePoints);
      Enable(IDC_TOLERANCE_GROUP, settings.optimize && settings.optimizePoints);
      break;

    case SETTING_UNTRIANGULATE:
      GetBool(SETTING_UNTRIANGULATE_NGONS, settings.untriangulateNgons);
      GetBool(SETTING_UNTRIANGULATE, settings.untriangulate);
      ApplyUntriangulateRules();
      // Switching untriangulate keeps use angle locked on while n-gons are chosen.
      if (settings.untriangulateNgons) {
        SetBool(SETTING_UNTRIANGULATE_USE_ANGLE, true);
        settings.untriangulateUseAngle = true;
        Enable(SETTING_UNTRIANGULATE_USE_ANGLE, false);
      }
      break;

    case SETTING_UNTRIANGULATE_NGONS:
      GetBool(SETTING_UNTRIANGULATE_NGONS, settings.untriangulateNgons);
      GetBool(SETTING_UNTRIANGULATE, settings.untriangulate);
      // Without n-gons, the use-angle gadget is enabled with untriangulate. Only the gadget is set
      // here, not the record.
      if (settings.untriangulateNgons) {
        SetBool(SETTING_UNTRIANGULATE_USE_ANGLE, true);
        Enable(SETTING_UNTRIANGULATE_USE_ANGLE, false);
      } else {
        Enable(SETTING_UNTRIANGULATE_USE_ANGLE, settings.untriangulate);
      }
      break;

    case SETTING_SORT:
      GetBool(SETTING_SORT, settings.sort);
      Enable(SETTING_SORT_ONLY_IMPORTED, settings.sort);
      break;

    default: break;
  }
}

// ------------------------------------------------------------------------------------------------

Int32 RunImportOptionsDialog(ImportSettings& settings, ImportRunState& run, const Loader& loader,
                             Bool fileGiven) {
  const std::unique_ptr<ImportOptionsDialog> dialog(
      NewObjClear<ImportOptionsDialog>(settings, run, loader, fileGiven));
  // A null from NewObjClear is reported as a failed options dialog.
  if (!dialog) return kStatusOptionsDialogFailed;
  const Bool ok = dialog->Open();
  // A refused allocation takes precedence over the user's choice, giving out of memory even after
  // OK.
  if (dialog->memoryRefused) return kStatusOutOfMemory;
  // Returns 0 on OK and kStatusCancelled otherwise.
  return ok ? 0 : kStatusCancelled;
}

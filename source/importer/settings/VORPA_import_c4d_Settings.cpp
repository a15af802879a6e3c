// ImportSettings: defaults and presets.
#include "VORPA_import_c4d_Settings.h"

#include <limits>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Tables.h"

namespace {

// Each of the five macros builds one SettingField in member order: the field's name as text, key,
// tag id, cycle base, init flag, type, numeric default, text default, then the five member
// pointers. Only the pointer of the field's own type is set; the others are null. A Bool default
// is stored in number as 1.0 or 0.0.
#define VORPA_BOOL(name, key, tag, init, def)                                \
  {                                                                          \
#name, key, tag, 0, init, SettingType::Bool, (def) ? 1.0 : 0.0, nullptr, \
        &ImportSettings::name, nullptr, nullptr, nullptr, nullptr            \
  }
// Int32 rows are the only ones with a cycle base. Their default goes into number as a Float64 and
// is cast back when read, so unitIndex's default 2 is kept as 2.0.
#define VORPA_INT(name, key, tag, base, init, def)                                                 \
  {                                                                                                \
#name, key, tag, base, init, SettingType::Int32, def, nullptr, nullptr, &ImportSettings::name, \
        nullptr, nullptr, nullptr                                                                  \
  }
// A Float default is kept as written. phongAngle's default of 30 degrees is already in radians
// when the table is built, because it is multiplied by kDegreesToRadians.
#define VORPA_FLOAT(name, key, tag, init, def)                                    \
  {                                                                               \
#name, key, tag, 0, init, SettingType::Float, def, nullptr, nullptr, nullptr, \
        &ImportSettings::name, nullptr, nullptr                                   \
  }
// String rows leave number at 0.0 and keep their default as a C string in text. ReadField and
// GetSettingDefault turn it into a String only when they need it.
#define VORPA_STRING(name, key, tag, init, def)                                         \
  {                                                                                     \
#name, key, tag, 0, init, SettingType::String, 0.0, def, nullptr, nullptr, nullptr, \
        &ImportSettings::name, nullptr                                                  \
  }
// Filename rows work like String rows. The text default becomes a Filename when used, such as
// "tex" for textureFolder.
#define VORPA_FILE(name, key, tag, init, def)                                                      \
  {                                                                                                \
#name, key, tag, 0, init, SettingType::Filename, 0.0, def, nullptr, nullptr, nullptr, nullptr, \
        &ImportSettings::name                                                                      \
  }

// Every stored field in the order of the record: key (preset and gadget), settings-tag parameter,
// cycle base, whether the tag's Init writes it, and the default.
const SettingField kFields[] = {
    VORPA_FLOAT(scale, SETTING_SCALE, 30507, true, 1.0),
    VORPA_BOOL(useUnit, SETTING_USE_UNIT, 30509, true, false),
    VORPA_FLOAT(unitValue, SETTING_UNIT_VALUE, 30510, true, 1.0),
    VORPA_INT(unitIndex, SETTING_UNIT_INDEX, 30511, 30580, true, 2),
    VORPA_BOOL(groupNested, SETTING_GROUP_NESTED, 30206, true, true),
    VORPA_BOOL(groupByStory, SETTING_GROUP_BY_STORY, 30202, true, false),
    VORPA_BOOL(groupByClass, SETTING_GROUP_BY_CLASS, 30203, true, false),
    VORPA_BOOL(groupByLayer, SETTING_GROUP_BY_LAYER, 30204, true, true),
    VORPA_BOOL(groupByElement, SETTING_GROUP_BY_ELEMENT, 30209, false, false),
    VORPA_STRING(separatorText, SETTING_SEPARATOR_TEXT, 30211, false, "::"),
    VORPA_BOOL(separatorSpaces, SETTING_SEPARATOR_SPACES, 30212, false, true),
    VORPA_BOOL(importInstances, SETTING_IMPORT_INSTANCES, 30207, true, true),
    VORPA_BOOL(reservedGroupingFlag, SETTING_RESERVED_GROUPING, 0, false, false),
    VORPA_BOOL(importLights, SETTING_IMPORT_LIGHTS, 30402, true, true),
    VORPA_BOOL(importCameras, SETTING_IMPORT_CAMERAS, 30403, true, true),
    VORPA_BOOL(useMaterials, SETTING_USE_MATERIALS, VORPATAG_USE_MATERIALS, false, true),
    VORPA_BOOL(importMaterials, SETTING_IMPORT_MATERIALS, 30301, true, true),
    VORPA_BOOL(noMaterials, SETTING_NO_MATERIALS, 0, false, false),
    VORPA_INT(nestedMode, SETTING_NESTED_MODE, 30208, 30290, true, 0),
    VORPA_INT(projection, SETTING_PROJECTION, 30302, 30390, true, 6),
    VORPA_BOOL(importTextures, SETTING_IMPORT_TEXTURES, 30303, true, true),
    VORPA_FILE(textureFolder, SETTING_TEXTURE_FOLDER, 30304, true, "tex"),
    VORPA_BOOL(importUvw, SETTING_IMPORT_UVW, 30411, true, true),
    VORPA_FLOAT(uvScale, SETTING_UV_SCALE, 30412, true, 1.0),
    VORPA_BOOL(phong, SETTING_PHONG, 30407, true, true),
    VORPA_FLOAT(phongAngle, SETTING_PHONG_ANGLE, 30408, true, 30.0 * kDegreesToRadians),
    VORPA_BOOL(phongCommand, SETTING_PHONG_COMMAND, 0, false, true),
    VORPA_BOOL(importNormals, SETTING_IMPORT_NORMALS, 0, false, true),
    VORPA_BOOL(normalsCommand, SETTING_NORMALS_COMMAND, 30405, true, true),
    VORPA_BOOL(optimize, SETTING_OPTIMIZE, 30602, true, true),
    VORPA_BOOL(optimizePoints, SETTING_OPTIMIZE_POINTS, 30605, true, true),
    VORPA_BOOL(optimizeUnusedPoints, SETTING_OPTIMIZE_UNUSED_POINTS, 30604, true, true),
    VORPA_FLOAT(optimizeTolerance, SETTING_OPTIMIZE_TOLERANCE, 30606, true, 0.01),
    VORPA_BOOL(optimizePolygons, SETTING_OPTIMIZE_POLYGONS, 30603, true, true),
    VORPA_BOOL(untriangulate, SETTING_UNTRIANGULATE, 30608, true, true),
    VORPA_BOOL(untriangulateUseAngle, SETTING_UNTRIANGULATE_USE_ANGLE, 30609, true, true),
    VORPA_BOOL(untriangulateNgons, SETTING_UNTRIANGULATE_NGONS, 30610, true, false),
    VORPA_FLOAT(untriangulateAngle, SETTING_UNTRIANGULATE_ANGLE, 30611, true,
                0.1 * kDegreesToRadians),
    VORPA_BOOL(reservedFinishFlag, SETTING_RESERVED_FINISH, 0, false, true),
    VORPA_BOOL(undo, SETTING_UNDO, 30701, true, true),
    VORPA_BOOL(cleanEmptyPolygonObjects, SETTING_CLEAN_EMPTY_POLYGON_OBJECTS, 30708, true, false),
    VORPA_BOOL(sort, SETTING_SORT, 30702, true, true),
    VORPA_BOOL(sortOnlyImported, SETTING_SORT_ONLY_IMPORTED, 30703, true, true),
    VORPA_BOOL(applyOffset, SETTING_APPLY_OFFSET, VORPATAG_APPLY_OFFSET, true, false),
};

#undef VORPA_BOOL
#undef VORPA_INT
#undef VORPA_FLOAT
#undef VORPA_STRING
#undef VORPA_FILE

// The count comes from the array's size, so a row added to kFields also changes the count that
// SettingFields reports.
constexpr Int32 kFieldCount = static_cast<Int32>(sizeof(kFields) / sizeof(kFields[0]));

// Reads a field from a preset container; a missing key (or one of another kind) gives the default.
void ReadField(ImportSettings& s, const SettingField& f, const BaseContainer& bc) {
  // Each case uses only the member pointer that the macro of that type set.
  switch (f.type) {
    // A nonzero number means true. The container's default argument supplies the value when the
    // key is absent.
    case SettingType::Bool: s.*f.boolField = bc.GetBool(f.key, f.number != 0.0); break;
    case SettingType::Int32:
      s.*f.intField = bc.GetInt32(f.key, static_cast<Int32>(f.number));
      break;
    case SettingType::Float: s.*f.floatField = bc.GetFloat(f.key, f.number); break;
    case SettingType::String: {
      // The stored type is checked before the value is read. A key that holds something other than
      // a string falls back to the text default.
      const GeData* d = bc.GetDataPointer(f.key);
      s.*f.stringField = (d && d->GetType() == DA_STRING) ? d->GetString() : String(f.text);
      break;
    }
    case SettingType::Filename: {
      const GeData* d = bc.GetDataPointer(f.key);
      // A DA_STRING entry is also accepted here and read through GetFilename. A folder stored as
      // plain text therefore still loads.
      s.*f.fileField = (d && (d->GetType() == DA_FILENAME || d->GetType() == DA_STRING))
                           ? d->GetFilename()
                           : Filename(f.text);
      break;
    }
  }
}

}  // namespace

// The count pointer may be null. The returned table is a namespace-scope constant and stays valid
// for the whole run.
const SettingField* SettingFields(Int32* count) {
  if (count) *count = kFieldCount;
  return kFields;
}

// A Bool leaves as an Int32 of 0 or 1, the same form that GetSettingDefault gives. A stored value
// and its default therefore have one shape.
GeData GetSettingValue(const ImportSettings& s, const SettingField& f) {
  switch (f.type) {
    case SettingType::Bool: return GeData(Int32(s.*f.boolField ? 1 : 0));
    case SettingType::Int32: return GeData(s.*f.intField);
    case SettingType::Float: return GeData(s.*f.floatField);
    case SettingType::String: return GeData(s.*f.stringField);
    case SettingType::Filename: return GeData(s.*f.fileField);
  }
  // This is reached only for a type outside the five cases, and it returns an empty GeData.
  return GeData();
}

// v is read with the getter of the field's type, so the caller passes data of that kind.
void SetSettingValue(ImportSettings& s, const SettingField& f, const GeData& v) {
  switch (f.type) {
    case SettingType::Bool: s.*f.boolField = v.GetBool(); break;
    case SettingType::Int32: s.*f.intField = v.GetInt32(); break;
    case SettingType::Float: s.*f.floatField = v.GetFloat(); break;
    case SettingType::String: s.*f.stringField = v.GetString(); break;
    case SettingType::Filename: s.*f.fileField = v.GetFilename(); break;
  }
}

// The default is built from the table row alone: number for Bool, Int32 and Float rows, text for
// String and Filename rows.
GeData GetSettingDefault(const SettingField& f) {
  switch (f.type) {
    case SettingType::Bool: return GeData(Int32(f.number != 0.0 ? 1 : 0));
    case SettingType::Int32: return GeData(static_cast<Int32>(f.number));
    case SettingType::Float: return GeData(f.number);
    case SettingType::String: return GeData(String(f.text));
    case SettingType::Filename: return GeData(Filename(f.text));
  }
  return GeData();
}

// Defaults go through GeData and SetSettingValue, so they are written by the same path as loaded
// values.
void SetSettingDefault(ImportSettings& s, const SettingField& f) {
  SetSettingValue(s, f, GetSettingDefault(f));
}

// ------------------------------------------------------------------------------------------------

ImportSettings::ImportSettings()
    : mode(kImportModeCurrentDocument),
      presetCount(0),
      currentPreset(0),
      lastPresetId(0),
      scale(1.0),
      unitFactor(1.0),
      useUnit(false),
      unitValue(1.0),
      unitIndex(2),
      groupNested(true),
      groupByStory(false),
      groupByClass(false),
      groupByLayer(true),
      groupByElement(false),
      separatorSpaces(true),
      importInstances(true),
      reservedGroupingFlag(false),
      importLights(true),
      importCameras(true),
      useMaterials(true),
      importMaterials(true),
      noMaterials(false),
      nestedMode(0),
      projection(6),
      importTextures(true),
      importUvw(true),
      uvScale(1.0),
      phong(true),
      phongAngle(0.0),
      phongCommand(true),
      importNormals(true),
      normalsCommand(true),
      optimize(true),
      optimizePoints(true),
      optimizeUnusedPoints(true),
      optimizeTolerance(0.01),
      optimizePolygons(true),
      untriangulate(true),
      untriangulateUseAngle(true),
      untriangulateNgons(false),
      untriangulateAngle(0.0),
      reservedFinishFlag(true),
      undo(true),
      cleanEmptyPolygonObjects(false),
      sort(true),
      sortOnlyImported(true),
      applyOffset(false) {
  // The initializer list runs first; then this call overwrites every keyed field from kFields.
  // phongAngle and untriangulateAngle start at 0.0 in the list and get their radian defaults here.
  // mode and the three preset copies are not in the table, so they keep the list's values.
  SetDefaultSettings();
}

// The strings and file names free themselves.
ImportSettings::~ImportSettings() = default;

// Rows are written in table order. unitFactor has no row, so it is reset by hand.
void ImportSettings::SetDefaultSettings() {
  for (const SettingField& f : kFields) SetSettingDefault(*this, f);
  unitFactor = 1.0;
}

Bool ImportSettings::SavePreset(Int32 id, Bool listed, const String& name) {
  // The first save creates the preset container with current kPresetLastOk, last kPresetAsFound
  // and count 1.
  if (!GetWorldPluginData(kPresetContainerId)) {
    BaseContainer fresh;
    fresh.SetInt32(kPresetKeyCurrent, kPresetLastOk);
    fresh.SetInt32(kPresetKeyLast, kPresetAsFound);
    fresh.SetInt32(kPresetKeyCount, 1);
    SetWorldPluginData(kPresetContainerId, fresh);
  }
  // The pointer is fetched again after the store, because SetWorldPluginData is given a local
  // container. Failure here is the only false of a missing container.
  BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  if (!world) return false;

  // Written into the host's container in place and stored back: a copy of the whole container
  // would make each save cost as much as all stored presets together.
  BaseContainer* preset = world->GetContainerInstance(id);
  // A missing preset is added as an empty sub-container and fetched again as an instance, so the
  // fields below are written in place.
  if (!preset) {
    world->SetContainer(id, BaseContainer());
    preset = world->GetContainerInstance(id);
    if (!preset) return false;
  }
  preset->SetString(kPresetKeyName, name);
  preset->SetInt32(kPresetKeyId, id);
  preset->SetBool(kPresetKeyListed, listed);
  // Every keyed field is stored under its key, including rows with tag id 0. The value is what
  // GetSettingValue gives, so a Bool is stored as an Int32 of 0 or 1.
  for (const SettingField& f : kFields) preset->SetData(f.key, GetSettingValue(*this, f));

  // For a listed preset, this object's copies take the stored counts. They change only when id
  // exceeds the last id. For example, with last 1010, saving 1011 raises the count by one, sets
  // current to 1002 and last to 1011. Saving 1010 again leaves all three as they were.
  if (listed) {
    presetCount = world->GetInt32(kPresetKeyCount);
    currentPreset = world->GetInt32(kPresetKeyCurrent);
    lastPresetId = world->GetInt32(kPresetKeyLast);
    if (lastPresetId < id) {
      // The count comes from the preferences: at the largest Int32 it stays there.
      if (presetCount < std::numeric_limits<Int32>::max()) presetCount += 1;
      currentPreset = kPresetLastOk;
      lastPresetId = id;
      world->SetInt32(kPresetKeyCount, presetCount);
      world->SetInt32(kPresetKeyCurrent, currentPreset);
      world->SetInt32(kPresetKeyLast, lastPresetId);
    }
  }
  // The edited container is handed back to the host, so the change outlives this call.
  SetWorldPluginData(kPresetContainerId, *world);
  return true;
}

Bool ImportSettings::LoadPreset(Int32 id) {
  const BaseContainer* world = GetWorldPluginData(kPresetContainerId);
  // Without a preset container nothing is changed, not even the defaults.
  if (!world) return false;
  const BaseContainer* preset = world->GetContainerInstance(id);
  // A missing preset resets every keyed field to its default before returning false.
  if (!preset) {
    SetDefaultSettings();
    return false;
  }
  // ReadField gives the row's default for each key the preset lacks or stores with another type. A
  // partial preset therefore still loads all fields.
  for (const SettingField& f : kFields) ReadField(*this, f, *preset);
  // unitFactor is not stored in presets, so it is reset to 1.0 as SetDefaultSettings does.
  unitFactor = 1.0;
  return true;
}

// ImportSettings: every choice of one import, its defaults, and the named presets of the settings
// that the module keeps in the host's world plug-in container 1027288 from one run to the next.
//
// Keys: the options that a preset stores are kept under the gadget id of the options dialog that
// shows them (SETTING_*); the settings tag stores them under its own parameter ids (the table of
// SettingFields() gives both). A preset is a sub-container of 1027288 under its preset id:
//   11401 String name, 11402 Int32 id, 11403 Bool listed, then every keyed field under its key
//   (Float, Int32, Bool, String for separatorText, Filename for textureFolder).
// The preset container itself holds 1006 (number of listed presets), 1007 (current preset id) and
// 1008 (last preset id).
#pragma once

#include "c4d.h"
#include "VORPA_import_c4d_Ids.h"

class BaseDocument;
class BaseObject;

// World plug-in container of the presets (the one of the import command) and its keys.
constexpr Int32 kPresetContainerId = ID_VORPA_LOADERCOMMAND;
constexpr Int32 kPresetKeyCount = 1006;
constexpr Int32 kPresetKeyCurrent = 1007;
constexpr Int32 kPresetKeyLast = 1008;
constexpr Int32 kPresetKeyName = 11401;
constexpr Int32 kPresetKeyId = 11402;
constexpr Int32 kPresetKeyListed = 11403;

// Preset ids: the three built-in presets and the first id of a user preset.
constexpr Int32 kPresetFromTag = 1001;    // read from a settings tag (name: string 14904)
constexpr Int32 kPresetLastOk = 1002;     // the last import confirmed with OK (string 14901)
constexpr Int32 kPresetAsFound = 1003;    // the settings as the dialog found them (string 14900)
constexpr Int32 kPresetFirstUser = 1010;  // user presets from here up
constexpr Int32 kPresetLastBuiltin = 1009;

// Resource strings of the preset names.
constexpr Int32 IDS_PRESET_AS_FOUND = 14900;
constexpr Int32 IDS_PRESET_LAST_OK = 14901;
constexpr Int32 IDS_PRESET_NEW_NAME = 14903;
constexpr Int32 IDS_PRESET_FROM_TAG = 14904;
constexpr Int32 IDS_PRESET_NO_FREE_ID = 14905;  // message: no id is left for a new preset

// Import modes.
constexpr Int32 kImportModeNewDocument = 0;
constexpr Int32 kImportModeCurrentDocument = 1;
constexpr Int32 kImportModeUpdate = 2;

// Keys of the settings in a preset = gadget ids of the options dialog.
enum SettingKey : Int32 {
  SETTING_GROUP_BY_STORY = 12101,
  SETTING_GROUP_BY_CLASS = 12102,
  SETTING_GROUP_BY_LAYER = 12103,
  SETTING_GROUP_NESTED = 12104,
  SETTING_IMPORT_INSTANCES = 12105,
  SETTING_RESERVED_GROUPING = 12106,
  SETTING_NESTED_MODE = 12107,
  SETTING_GROUP_BY_ELEMENT = 12110,
  SETTING_SEPARATOR_TEXT = 12112,
  SETTING_SEPARATOR_SPACES = 12113,
  SETTING_IMPORT_MATERIALS = 12201,
  SETTING_NO_MATERIALS = 12203,
  SETTING_IMPORT_TEXTURES = 12204,
  SETTING_TEXTURE_FOLDER = 12205,
  SETTING_PROJECTION = 12206,
  SETTING_USE_MATERIALS = 12210,
  SETTING_IMPORT_LIGHTS = 12301,
  SETTING_IMPORT_CAMERAS = 12302,
  SETTING_IMPORT_NORMALS = 12303,
  SETTING_NORMALS_COMMAND = 12304,
  SETTING_PHONG = 12370,
  SETTING_PHONG_ANGLE = 12371,
  SETTING_PHONG_COMMAND = 12372,
  SETTING_IMPORT_UVW = 12380,
  SETTING_UV_SCALE = 12381,
  SETTING_SCALE = 12405,
  SETTING_USE_UNIT = 12407,
  SETTING_UNIT_VALUE = 12408,
  SETTING_UNIT_INDEX = 12409,
  SETTING_OPTIMIZE = 12501,
  SETTING_OPTIMIZE_POLYGONS = 12502,
  SETTING_OPTIMIZE_UNUSED_POINTS = 12503,
  SETTING_OPTIMIZE_POINTS = 12504,
  SETTING_OPTIMIZE_TOLERANCE = 12505,
  SETTING_UNTRIANGULATE = 12510,
  SETTING_UNTRIANGULATE_USE_ANGLE = 12511,
  SETTING_UNTRIANGULATE_NGONS = 12512,
  SETTING_UNTRIANGULATE_ANGLE = 12513,
  SETTING_UNDO = 12601,
  SETTING_RESERVED_FINISH = 12602,
  SETTING_SORT = 12603,
  SETTING_SORT_ONLY_IMPORTED = 12604,
  SETTING_APPLY_OFFSET = 12605,
  SETTING_CLEAN_EMPTY_POLYGON_OBJECTS = 12606,
};

// Where an import nested by material puts the material (nestedMode): on the material's group
// null, or on each polygon object it makes.
constexpr Int32 kNestedMaterialOnNull = 0;
constexpr Int32 kNestedMaterialOnObjects = 1;

struct ImportSettings {
  ImportSettings();
  ~ImportSettings();
  ImportSettings(const ImportSettings&) = default;
  ImportSettings& operator=(const ImportSettings&) = default;

  // Writes the default of every keyed field, and unitFactor 1.0. The mode and the preset copies
  // stay as they are.
  void SetDefaultSettings();
  // Stores the keyed fields as preset `id` of world container 1027288, with its listed flag and
  // name. False only when the host keeps no such container even after one was stored.
  Bool SavePreset(Int32 id, Bool listed, const String& name);
  // Loads preset `id`; a key the preset lacks gives the field's default. No preset container:
  // false, nothing changed. No such preset: the defaults, false.
  Bool LoadPreset(Int32 id);

  // ---- fields, in order ----
  Int32 mode;           // kImportMode*
  Int32 presetCount;    // copy of key 1006
  Int32 currentPreset;  // copy of key 1007
  Int32 lastPresetId;   // copy of key 1008
  Float64 scale;        // 12405; at least 1e-6 after the dialog's OK
  Float64 unitFactor;   // factor of the chosen unit
  Bool useUnit;         // 12407
  Float64 unitValue;    // 12408
  // 12409, the unit of the popup: 0 km, 1 m, 2 cm, 3 mm, 4 micrometre, 5 nm, 6 mile, 7 yard,
  // 8 foot, 9 inch.
  Int32 unitIndex;
  Bool groupNested;               // 12104
  Bool groupByStory;              // 12101
  Bool groupByClass;              // 12102
  Bool groupByLayer;              // 12103
  Bool groupByElement;            // 12110
  String separatorText;           // 12112
  Bool separatorSpaces;           // 12113
  Bool importInstances;           // 12105
  Bool reservedGroupingFlag;      // 12106
  Bool importLights;              // 12301
  Bool importCameras;             // 12302
  Bool useMaterials;              // 12210
  Bool importMaterials;           // 12201
  Bool noMaterials;               // 12203 (kept in presets; the import reads useMaterials)
  Int32 nestedMode;               // 12107
  Int32 projection;               // 12206
  Bool importTextures;            // 12204
  Filename textureFolder;         // 12205
  Bool importUvw;                 // 12380
  Float64 uvScale;                // 12381; at least 1e-6 after the dialog's OK
  Bool phong;                     // 12370
  Float64 phongAngle;             // 12371, radians
  Bool phongCommand;              // 12372
  Bool importNormals;             // 12303 (kept in presets; no import step reads it)
  Bool normalsCommand;            // 12304
  Bool optimize;                  // 12501
  Bool optimizePoints;            // 12504
  Bool optimizeUnusedPoints;      // 12503
  Float64 optimizeTolerance;      // 12505
  Bool optimizePolygons;          // 12502
  Bool untriangulate;             // 12510
  Bool untriangulateUseAngle;     // 12511
  Bool untriangulateNgons;        // 12512
  Float64 untriangulateAngle;     // 12513, radians
  Bool reservedFinishFlag;        // 12602
  Bool undo;                      // 12601
  Bool cleanEmptyPolygonObjects;  // 12606
  Bool sort;                      // 12603
  Bool sortOnlyImported;          // 12604
  Bool applyOffset;               // 12605
};

// What one import works out and changes while it runs, apart from the user's options: the target
// document and root, the scale of the scene's lengths, the options as the scene allows them, the
// state of the passes, the separator of composed names, the texture folder in use and the offsets.
// The Controller owns one for one run; the builders read the options as they were chosen and
// change only this, so the options stay what the user chose (the settings tag and the presets store
// them). No field repeats an option under its name: each says what the run does.
struct ImportRunState {
  BaseDocument* document = nullptr;  // the document imported into (not owned)
  // The root null of the import: the one the options dialog chose for an update, else the one the
  // import makes (not owned).
  BaseObject* importRoot = nullptr;
  Float64 sceneScale = 1.0;  // the scale times the file's unit factor (set on the dialog's OK)

  // The options as this scene allows them (FixSettingsForScene), and the instances as the instance
  // dialog leaves them.
  Bool elementLevel = false;  // elements are a grouping level: groupByElement, from version 2.50
  Bool makeUvwTags = true;    // importUvw, for a scene with Uvw records
  Bool makeMaterials = true;  // importMaterials with useMaterials
  // Where the grouped pass puts the materials (kNestedMaterialOn*): nestedMode when nested, else
  // on each polygon object.
  Int32 materialPlacement = kNestedMaterialOnNull;
  // cleanEmptyPolygonObjects, or the materials go on their nulls.
  Bool removeEmptyPolygonObjects = false;
  Bool buildInstances = true;  // importInstances, off when the instance dialog chose no names

  Bool objectsPass = false;        // objects and instances are being built
  Bool gatherAllPolygons = false;  // the work list holds exactly one object's polygons
  String separator;                // the separator of composed names
  Filename textureFolderInUse;     // the folder the texture files go to (set with the materials)

  Vector offset;                       // tag 30705-30707: the scene centre applied by this import
  Vector previousOffset;               // the offset of the previous import
  Vector offsetChange;                 // the new centre minus the previous offset
  Bool offsetChanged = false;          // offsetChange is longer than 1e-6
  Bool previousAppliedOffset = false;  // the previous import applied its offset

  // Whether the material goes on each polygon object made: always in the objects pass, else by
  // the placement.
  Bool MaterialOnEachObject() const {
    return objectsPass || materialPlacement == kNestedMaterialOnObjects;
  }
};

// ---- the table of the stored fields, shared by the presets, the settings tag and the dialog ----

enum class SettingType : Int32 {
  Bool,
  Int32,
  Float,
  String,
  Filename,
};

struct SettingField {
  const char* name;  // the field's name
  Int32 key;         // key in a preset and gadget id (0: not in a preset)
  Int32 tagId;       // parameter of the settings tag (0: not stored in the tag)
  Int32 tagBase;     // Int32 fields: the tag stores tagBase + value (0: the value itself)
  Bool tagInit;      // VorpaTag::Init writes the default
  SettingType type;
  Float64 number;    // default of Bool, Int32 and Float fields
  const char* text;  // default of String and Filename fields
  // Exactly one of these is set, by type.
  Bool ImportSettings::*boolField;
  Int32 ImportSettings::*intField;
  Float64 ImportSettings::*floatField;
  String ImportSettings::*stringField;
  Filename ImportSettings::*fileField;
};

// The stored fields in the order of the settings record.
const SettingField* SettingFields(Int32* count);

// Reads a field as GeData (Bool as Int32), and writes one from GeData.
GeData GetSettingValue(const ImportSettings& settings, const SettingField& field);
void SetSettingValue(ImportSettings& settings, const SettingField& field, const GeData& value);
// Writes the field's default.
void SetSettingDefault(ImportSettings& settings, const SettingField& field);
// The field's default as GeData.
GeData GetSettingDefault(const SettingField& field);

/*
 * Implements the module's four tag types and the two root checks that updates use. The settings
 * tag's Init, WriteSettingsToTag and ReadSettingsFromTag walk the same list from TagFields, sorted
 * by parameter id, so each stored setting is written and read through one table. Int32 cycle
 * settings are stored through TagValue as tagBase plus index and read back by subtracting tagBase.
 * Init and GetDDescription run inside RefusedAllocationAs, so a refused allocation answers false
 * instead of throwing. The Execute of each marker tag does nothing; IsImportRoot and
 * IsKeptByUpdate only test whether the tags are present.
 */
#include "VORPA_import_c4d_Tags.h"

#include <algorithm>

#include "krato_Console.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"

namespace {

// The second line of the tag's banner.
const char* const kBannerLine2 =
    "Settings of the import below this root; an update reads them back.";

// The stored settings that the tag holds, in the order of their parameter ids.
Int32 TagFields(const SettingField** out, Int32 capacity) {
  // Keeps only fields with a nonzero tagId, at most capacity of them, then sorts the pointers by
  // tagId; e.g. tagIds 30300, 0, 30208 give out = {30208, 30300} and n = 2.
  Int32 count = 0;
  const SettingField* fields = SettingFields(&count);
  Int32 n = 0;
  for (Int32 i = 0; i < count && n < capacity; ++i)
    if (fields[i].tagId != 0) out[n++] = &fields[i];
  std::sort(out, out + n,
            [](const SettingField* a, const SettingField* b) { return a->tagId < b->tagId; });
  return n;
}

// Size of the stack arrays that every caller hands to TagFields.
constexpr Int32 kMaxTagFields = 64;

// A null node gives null, which each caller answers with false.
BaseContainer* DataOf(GeListNode* node) {
  return node ? static_cast<BaseList2D*>(node)->GetDataInstance() : nullptr;
}

// The value a field is stored with in the tag.
GeData TagValue(const SettingField& f, const GeData& value) {
  // Computed wide: the sum wraps instead of overflowing for values no dialog would give.
  if (f.type == SettingType::Int32 && f.tagBase != 0)
    return GeData(static_cast<Int32>(static_cast<Int64>(f.tagBase) + value.GetInt32()));
  // Other types, and Int32 fields whose tagBase is 0, are stored as given; e.g. with tagBase
  // 30390, index 2 is stored as 30392.
  return value;
}

// Adds one static text to the description inside the group of the same id. False when the
// description refuses it.
[[nodiscard]] Bool AddStaticText(Description* description, Int32 id, const String& text) {
  // The text's parent is the group with the same id, so the text appears inside that group of the
  // loaded description.
  BaseContainer bc = GetCustomDataTypeDefault(DTYPE_STATICTEXT);
  bc.SetString(DESC_NAME, text);
  return description->SetParameter(DescID(DescLevel(id, DTYPE_STATICTEXT, 0)), bc,
                                   DescID(DescLevel(id)));
}

// Whether the host asks for all parameters or for this one.
Bool Asked(const Description* description, Int32 id) {
  // A null single id means the host wants the whole description; otherwise the text is added only
  // when the first level of the asked id matches.
  const DescID* single = description->GetSingleDescID();
  return !single || (single->GetDepth() > 0 && (*single)[0].id == id);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// VorpaTag

VorpaTag::~VorpaTag() = default;

// Only fields flagged tagInit get their default here, and the offset triple is zeroed together
// with the apply-offset flag, so the offset parameters exist whenever the flag does.
Bool VorpaTag::Init(GeListNode* node) {
  return RefusedAllocationAs(false, [&]() -> Bool {
    BaseContainer* data = DataOf(node);
    if (!data) return false;
    const SettingField* fields[kMaxTagFields];
    const Int32 n = TagFields(fields, kMaxTagFields);
    for (Int32 i = 0; i < n; ++i) {
      const SettingField& f = *fields[i];
      if (!f.tagInit) continue;
      data->SetData(f.tagId, TagValue(f, GetSettingDefault(f)));
      if (f.tagId == VORPATAG_APPLY_OFFSET) {
        data->SetFloat(VORPATAG_OFFSET_X, 0.0);
        data->SetFloat(VORPATAG_OFFSET_Y, 0.0);
        data->SetFloat(VORPATAG_OFFSET_Z, 0.0);
      }
    }
    return true;
  });
}

Bool VorpaTag::GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) {
  return RefusedAllocationAs(false, [&]() -> Bool {
    // When a static text is refused, the call answers true but leaves DESCFLAGS_DESC::LOADED unset
    // and the base class uncalled.
    if (!description || !description->LoadDescription(ID_VORPA_TAG)) return false;
    if (Asked(description, VORPATAG_BANNER_1) &&
        !AddStaticText(description, VORPATAG_BANNER_1, StringFromBit7Hex(VORPA_PRODUCT_TEXT)))
      return true;
    if (Asked(description, VORPATAG_BANNER_2) &&
        !AddStaticText(description, VORPATAG_BANNER_2, StringFromBit7Hex(kBannerLine2)))
      return true;
    // LOADED tells the host the description was filled here, before the base class adds its own
    // parts.
    flags |= DESCFLAGS_DESC::LOADED;
    return TagData::GetDDescription(node, description, flags);
  });
}

Bool VorpaTag::GetDEnabling(GeListNode* node, const DescID& id, const GeData& data,
                            DESCFLAGS_ENABLE flags, const BaseContainer* itemdesc) {
  (void)node, (void)id, (void)data, (void)flags, (void)itemdesc;
  // False for every id, so the tag shows all of its parameters disabled.
  return false;
}

Bool VorpaTag::WriteSettingsToTag(BaseTag* tag, const ImportSettings& settings,
                                  const Filename& sceneFile, const Vector& offset,
                                  const String& versionText, const String& headerText2) {
  // Answers false only when the tag has no data container; the file information is stored first,
  // then the settings.
  BaseContainer* data = DataOf(tag);
  if (!data) return false;
  data->SetString(VORPATAG_VERSION_TEXT, versionText);
  data->SetString(VORPATAG_FOLDER, sceneFile.GetDirectory().GetString());
  data->SetString(VORPATAG_FILE_NAME, sceneFile.GetFileString());
  data->SetString(VORPATAG_HEADER_TEXT, headerText2);
  const SettingField* fields[kMaxTagFields];
  const Int32 n = TagFields(fields, kMaxTagFields);
  for (Int32 i = 0; i < n; ++i) {
    const SettingField& f = *fields[i];
    // Unlike Init, every field is written whatever its tagInit flag, and Int32 values are shifted
    // by their tagBase.
    data->SetData(f.tagId, TagValue(f, GetSettingValue(settings, f)));
    if (f.tagId == VORPATAG_APPLY_OFFSET) {
      data->SetFloat(VORPATAG_OFFSET_X, offset.x);
      data->SetFloat(VORPATAG_OFFSET_Y, offset.y);
      data->SetFloat(VORPATAG_OFFSET_Z, offset.z);
    }
  }
  return true;
}

Bool VorpaTag::ReadSettingsFromTag(BaseTag* tag, ImportSettings& settings) {
  BaseContainer* data = DataOf(tag);
  if (!data) return false;
  const SettingField* fields[kMaxTagFields];
  const Int32 n = TagFields(fields, kMaxTagFields);
  for (Int32 i = 0; i < n; ++i) {
    const SettingField& f = *fields[i];
    // A tag written before "Use materials" was stored leaves the choice as it stands.
    if (f.tagId == VORPATAG_USE_MATERIALS && !data->GetDataPointer(f.tagId)) continue;
    // The setting's default is the fallback for a missing parameter.
    const GeData def = GetSettingDefault(f);
    switch (f.type) {
      case SettingType::Bool: settings.*f.boolField = data->GetBool(f.tagId, def.GetBool()); break;
      case SettingType::Int32:
        // The fallback passed is tagBase plus the default, so subtracting tagBase gives the
        // default back; e.g. stored 30392 with tagBase 30390 reads as index 2.
        settings.*f.intField = static_cast<Int32>(
            static_cast<Int64>(data->GetInt32(f.tagId, f.tagBase + def.GetInt32())) - f.tagBase);
        break;
      case SettingType::Float:
        settings.*f.floatField = data->GetFloat(f.tagId, def.GetFloat());
        break;
      case SettingType::String: {
        // A string setting takes the stored value only when it is held as DA_STRING; any other
        // type gives the default.
        const GeData* v = data->GetDataPointer(f.tagId);
        settings.*f.stringField =
            (v && v->GetType() == DA_STRING) ? v->GetString() : def.GetString();
        break;
      }
      case SettingType::Filename: {
        const GeData* v = data->GetDataPointer(f.tagId);
        // A filename setting also accepts a value stored as DA_STRING.
        settings.*f.fileField = (v && (v->GetType() == DA_FILENAME || v->GetType() == DA_STRING))
                                    ? v->GetFilename()
                                    : def.GetFilename();
        break;
      }
    }
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// The three markers

NewNullTag::~NewNullTag() = default;

// The tag only marks objects the import made; its evaluation does nothing.
EXECUTIONRESULT NewNullTag::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32,
                                    EXECUTIONFLAGS) {
  return EXECUTIONRESULT::OK;
}

SortTag::~SortTag() = default;

Bool SortTag::Init(GeListNode* node) {
  return RefusedAllocationAs(false, [&]() -> Bool {
    BaseContainer* data = DataOf(node);
    if (!data) return false;
    // A new no-sort tag starts with keep-children on.
    data->SetBool(SORTTAG_KEEP_CHILDREN, true);
    return true;
  });
}

Bool SortTag::GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) {
  return RefusedAllocationAs(false, [&]() -> Bool {
    (void)node;
    // Only the tag's own resource is loaded; the base class description is not called.
    if (!description || !description->LoadDescription(ID_VORPA_SORTTAG)) return false;
    flags |= DESCFLAGS_DESC::LOADED;
    return true;
  });
}

EXECUTIONRESULT SortTag::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32,
                                 EXECUTIONFLAGS) {
  return EXECUTIONRESULT::OK;
}

UpdateTag::~UpdateTag() = default;

EXECUTIONRESULT UpdateTag::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32,
                                   EXECUTIONFLAGS) {
  return EXECUTIONRESULT::OK;
}

// ------------------------------------------------------------------------------------------------

NodeData* AllocVorpaTag() {
  return NewObjClear<VorpaTag>();
}

NodeData* AllocNewNullTag() {
  return NewObjClear<NewNullTag>();
}

NodeData* AllocSortTag() {
  return NewObjClear<SortTag>();
}

NodeData* AllocUpdateTag() {
  return NewObjClear<UpdateTag>();
}

Bool IsImportRoot(const BaseObject* op) {
  // A null op is never a root; any of the three settings tags makes op one.
  return op != nullptr &&
         (op->GetTag(ID_VORPA_TAG) != nullptr || op->GetTag(FOREIGN_IMPORT_TAG_1) != nullptr ||
          op->GetTag(FOREIGN_IMPORT_TAG_2) != nullptr);
}

Bool IsKeptByUpdate(const BaseObject* op) {
  // A null op is not kept; otherwise the no-update marker or being an import root is enough.
  return op != nullptr && (op->GetTag(ID_VORPA_UPDATETAG) != nullptr || IsImportRoot(op));
}

// The module's four tag types: the settings tag on an import's root (VorpaTag), the marker on the
// objects an import makes (NewNullTag), and the no-sort and no-update markers the user sets
// (SortTag, UpdateTag).
//
// Parameters of the settings tag (its data container): 30102, 30104, 30106, 30108 (String) the
// file's version text, folder, name and second header text; then one parameter per stored setting
// (SettingFields(): tagId), the three Int32 cycle values as base + index (30208 holds
// 30290 + nestedMode, 30302 holds 30390 + projection, 30511 holds 30580 + unitIndex); 30705-30707
// (Float) the scene offset. The description adds two static texts, 30002 and 30003; every parameter
// is shown disabled.
#pragma once

#include "c4d.h"
#include "VORPA_import_c4d_Ids.h"

struct ImportSettings;

class VorpaTag : public TagData {
 public:
  ~VorpaTag() override;
  // Init: writes the Init defaults; false when the tag has no data container.
  Bool Init(GeListNode* node) override;
  // GetDDescription: the description of 1027290 plus the two static texts.
  Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) override;
  // GetDEnabling: every parameter is shown disabled.
  Bool GetDEnabling(GeListNode* node, const DescID& id, const GeData& data, DESCFLAGS_ENABLE flags,
                    const BaseContainer* itemdesc) override;

  // Stores the user's settings, the import's offset and the file information (the scene file's
  // folder and name, its version text and second header text as the reader found them) in the
  // tag's parameters.
  [[nodiscard]] Bool WriteSettingsToTag(BaseTag* tag, const ImportSettings& settings,
                                        const Filename& sceneFile, const Vector& offset,
                                        const String& versionText, const String& headerText2);
  // Reads the stored settings back; a missing parameter gives the setting's default. The offset is
  // the run's, read where an update starts.
  Bool ReadSettingsFromTag(BaseTag* tag, ImportSettings& settings);
};

class NewNullTag : public TagData {
 public:
  ~NewNullTag() override;
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt,
                          Int32 priority, EXECUTIONFLAGS flags) override;
};

class SortTag : public TagData {
 public:
  ~SortTag() override;
  // Init: parameter 1000 on.
  Bool Init(GeListNode* node) override;
  Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) override;
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt,
                          Int32 priority, EXECUTIONFLAGS flags) override;
};

class UpdateTag : public TagData {
 public:
  ~UpdateTag() override;
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt,
                          Int32 priority, EXECUTIONFLAGS flags) override;
};

// Allocators handed to the tag registrations; null when allocation fails.
NodeData* AllocVorpaTag();
NodeData* AllocNewNullTag();
NodeData* AllocSortTag();
NodeData* AllocUpdateTag();

// True when op is the root of an import: it carries this module's settings tag or one of the root
// tags of the older importers whose roots an update can take over.
Bool IsImportRoot(const BaseObject* op);
// True when an update leaves op and everything below it as they are: op carries the no-update tag
// or is the root of an import.
Bool IsKeptByUpdate(const BaseObject* op);

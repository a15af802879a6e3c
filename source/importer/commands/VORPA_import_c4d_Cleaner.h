// The Cleaner command: removes empty objects below the selected objects, and the selected objects
// themselves when they end up empty.
#pragma once

#include "c4d.h"

class Cleaner : public CommandData {
 public:
  ~Cleaner() override;
  Bool Execute(BaseDocument* doc) override;
  Int32 GetState(BaseDocument* doc) override;
};
[[nodiscard]] Bool RegisterCleaner();

// Removes the empty nulls and empty polygon objects below each selected object of doc, and the
// selected object when it ends up an empty null or an empty polygon object, all in one undo step.
// False without a document.
Bool ExecuteCleaner(BaseDocument* doc);
// CMD_ENABLED when doc has a selected object, else CMD_DISABLED.
Int32 CleanerGetState(BaseDocument* doc);

// The Sorter command: sorts the subtrees of the selected objects by name and then orders the
// selected objects themselves, in one undo step.
#pragma once

#include "c4d.h"
#include "VORPA_import_c4d_Sorter.h"

// The host event the Sorter command sends, with two zero parameters, once it has moved objects.
constexpr Int32 kSortedHostEvent = 1701080438;

class Sorter : public CommandData {
 public:
  ~Sorter() override;
  Bool Execute(BaseDocument* doc) override;
  Int32 GetState(BaseDocument* doc) override;
};
[[nodiscard]] Bool RegisterSorter();

// The Sorter command on doc: false without a document.
Bool ExecuteSorter(BaseDocument* doc);
// CMD_ENABLED when doc has a selected object, else CMD_DISABLED.
Int32 SorterGetState(BaseDocument* doc);

// The Cleaner command: removes empty objects below the selected objects.
#pragma once

#include "c4d.h"

class Cleaner : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override;
};
Bool RegisterCleaner();

// The Updater command: runs the update check.
#pragma once

#include "c4d.h"

class Updater : public CommandData {
 public:
  ~Updater() override;
  Bool Execute(BaseDocument* doc) override;
};
Bool ExecuteUpdater();
[[nodiscard]] Bool RegisterUpdater();

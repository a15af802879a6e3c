// The update check command: asks the maker's web server whether a newer version is offered.
#pragma once

#include "c4d.h"

class Updater : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override;
};
Bool RegisterUpdater();

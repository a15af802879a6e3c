// What the update tests share: documents made active and reopened as a user does, the instance
// dialog's answer for the house, and the grouping modes of the options dialog.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "import_support.h"

namespace import_test {

// Saves the active document, loads it back as the user reopens it, and makes that the active one.
inline BaseDocument* Reopened(const ImportHost& host, const std::string& name) {
  const std::string saved = host.File(name);
  std::string error;
  EXPECT_TRUE(vorpa::host::SaveDocumentFile(GetActiveDocument(), saved, &error)) << error;
  BaseDocument* loaded = vorpa::host::LoadDocumentFile(saved, &error);
  EXPECT_NE(loaded, nullptr) << error;
  if (loaded == nullptr) return nullptr;
  BaseDocument* previous = GetActiveDocument();
  InsertBaseDocument(loaded);
  SetActiveDocument(loaded);
  KillDocument(previous);
  return loaded;
}

// A new document that is the active one.
inline BaseDocument* NewActiveDocument() {
  BaseDocument* doc = BaseDocument::Alloc();
  if (doc == nullptr) return nullptr;
  InsertBaseDocument(doc);
  SetActiveDocument(doc);
  return doc;
}

// The instance dialog's answer: windows as instances whose master keeps its no-update tag, chairs
// as objects ("cobj") or as instances ("cins").
inline void ChooseWindowsAndChairs(const std::string& chairColumn = "cobj") {
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(R"({"dialog": 20000, "actions": [
      {"click": 20002, "row": "Window 120x140", "column": "cins"},
      {"click": 20002, "row": "Window 120x140", "column": "cupd"},
      {"click": 20002, "row": "Chair", "column": ")" +
                                                  chairColumn + R"("}, "ok"]})",
                                              &error))
      << error;
}

// A grouping mode: the options dialog actions that choose it (each followed by a comma).
struct GroupingMode {
  const char* what;
  const char* options;
};

// Every grouping mode. Options dialog settings: 12101 story, 12102 class, 12103 layer, 12104
// nested, 12110 element, 12107 the material on each object (1), 12210 materials.
inline const GroupingMode kGroupingModes[] = {
    {"nested by material and layer", ""},
    {"nested by material, the material on each object", R"({"set": 12107, "value": 1},)"},
    {"nested by material alone, the material on each object (objects of the host's name)",
     R"({"set": 12107, "value": 1}, {"set": 12103, "value": false},)"},
    {"nested by material, story and class",
     R"({"set": 12101, "value": true}, {"set": 12102, "value": true},
        {"set": 12103, "value": false},)"},
    {"nested by material and element",
     R"({"set": 12103, "value": false}, {"set": 12110, "value": true},)"},
    {"nested by story, class and element without materials",
     R"({"set": 12210, "value": false}, {"set": 12101, "value": true},
        {"set": 12102, "value": true}, {"set": 12103, "value": false},
        {"set": 12110, "value": true},)"},
    {"nested by layer without materials", R"({"set": 12210, "value": false},)"},
    {"by story", R"({"set": 12104, "value": false}, {"set": 12101, "value": true},
                    {"set": 12103, "value": false},)"},
    {"by class", R"({"set": 12104, "value": false}, {"set": 12102, "value": true},
                    {"set": 12103, "value": false},)"},
    {"by layer", R"({"set": 12104, "value": false},)"},
    {"by element", R"({"set": 12104, "value": false}, {"set": 12103, "value": false},
                      {"set": 12110, "value": true},)"},
    {"by element without materials",
     R"({"set": 12104, "value": false}, {"set": 12103, "value": false},
        {"set": 12110, "value": true}, {"set": 12210, "value": false},)"},
    {"flat", R"({"set": 12104, "value": false}, {"set": 12103, "value": false},)"},
    {"flat without materials (one object of the host's name)",
     R"({"set": 12104, "value": false}, {"set": 12103, "value": false},
        {"set": 12210, "value": false},)"},
};

}  // namespace import_test

// libFuzzer harness of the host's script reader (the answers of the scripted user, dialog scripts
// included): every input is read as a script file, in a fresh session.
#include <cstdint>
#include <string>

#include "c4d.h"
#include "fuzz_host.h"
#include "host_runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_host::WriteSeedsIfAsked({
      R"({"boxes": ["yes", "no", "ok", "cancel", 3], "files": ["/tmp/a.VORPA", null],
          "rename": ["name", null], "keys": [{"key": "esc", "after": 2}, 61723]})",
      R"({"dialogs": [{"dialog": 11000, "actions": [{"set": 12405, "value": 2.5},
          {"set": 12407, "value": true}, {"set": 12112, "value": "::"}, {"set": 3, "value": 4},
          {"select": 11400, "items": [1, "Last"]}, {"press": 11408},
          {"size": 11001, "width": 10, "height": 20}, {"snapshot": "before"}, "ok"]},
          {"actions": ["cancel", {"close": true}, {"ok": 1}]}]})",
      R"({"dialogs": {"dialog": 20000, "actions": ["close"]}})",
      // Nesting far deeper than a script holds, where its answers and its dialogs are read.
      R"({"boxes": )" + fuzz_host::Nested("[", "", "]", fuzz_host::kDeepSeedLevels) + "}",
      R"({"keys": [)" + fuzz_host::Nested(R"({"key":)", "1", "}", 1900) + "]}",
      R"({"dialogs": [{"actions": )" + fuzz_host::Nested("[", "", "]", fuzz_host::kDeepSeedLevels) +
          "}]}",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorpa::host::Reset();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (!vorpa::host::LoadScriptText(text, &error)) fuzz_host::Require(!error.empty());
  return 0;
}

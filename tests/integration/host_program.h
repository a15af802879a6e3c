// Runs the host program as a person does: the built vorpa-host on the built plug-in folder, with
// the folders of a test, its two output streams kept apart unless the test merges them.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace host_program {

struct HostRun {
  int code = -1;    // exit status, -1 when the program did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How a run differs from the plain one.
struct HostOptions {
  std::string prefix;         // shell words run before the program: variables, `setpriv ...`
  std::string workingFolder;  // the folder it runs in; empty: the test's own working folder
  bool mergeOutput = false;   // standard error into `out`, in the order written; `err` stays empty
};

// A run after the shell words of prefix.
inline HostOptions Prefixed(const std::string& prefix) {
  HostOptions options;
  options.prefix = prefix;
  return options;
}

// A run whose two streams are read as one text, after the shell words of prefix.
inline HostOptions Merged(const std::string& prefix = std::string()) {
  HostOptions options = Prefixed(prefix);
  options.mergeOutput = true;
  return options;
}

// Runs vorpa-host with the arguments; an update check finds no server (never the network), unless
// the prefix gives it one.
inline HostRun RunHost(const vtest::TempFolder& dir, const std::string& arguments,
                       const HostOptions& options = {}) {
  const std::string out = dir.File("stdout.txt");
  const std::string err = dir.File("stderr.txt");
  const std::string folder = dir.Path().string();
  const std::string command =
      (options.workingFolder.empty() ? std::string() : "cd \"" + options.workingFolder + "\" && ") +
      "VORPA_UPDATE_SERVER=file:///nonexistent/vorpa-update-server " + options.prefix + " \"" +
      std::string(VORPA_BINARY_DIR) + "/host/vorpa-host\" --plugins \"" +
      std::filesystem::path(VORPA_PLUGIN_DIR).parent_path().string() + "\" --user-dir \"" + folder +
      "\" --temp-dir \"" + folder + "\" " + arguments + " > \"" + out + "\" " +
      (options.mergeOutput ? std::string("2>&1") : "2> \"" + err + "\"") + " < /dev/null";
  const int status = std::system(command.c_str());
  HostRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(out);
  if (!options.mergeOutput) run.err = ReadAll(err);
  return run;
}

}  // namespace host_program

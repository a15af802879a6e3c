// Commands for the module's menu and its update check: print the editor menu as the modules left
// it, and run the update check command (its server may be set with VORPA_UPDATE_SERVER, the
// authorities that verify the server's certificate with VORPA_UPDATE_CA_FILE).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "c4d.h"
#include "c4d_menu.h"
#include "cli_commands.h"
#include "host_runtime.h"

namespace vorpa::cli {
namespace {

constexpr Int32 kUpdateCommand = 1028635;

int PrintMenu(Context&, const std::vector<std::string>& args) {
  const std::string name = args.empty() ? "M_EDITOR" : args[0];
  const BaseContainer* menu = GetMenuResource(String(name));
  if (menu == nullptr) {
    std::cerr << "vorpa-host: the host has no menu " << name << "\n";
    return 1;
  }
  std::cout << name << "\n" << vorpa::host::FormatMenu(*menu, 2) << std::flush;
  return 0;
}

int CheckUpdate(Context&, const std::vector<std::string>&) {
  if (FindPlugin(kUpdateCommand, PLUGINTYPE::COMMAND) == nullptr) {
    std::cerr << "vorpa-host: the update check command is not registered\n";
    return 1;
  }
  // The check downloads into the per-user folder; without one it cannot work, and says why.
  const std::string folder = GeGetC4DPath(C4D_PATH_PREFS).GetUtf8();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    const bool exists = std::filesystem::exists(folder, ec);
    std::cerr << "vorpa-host: the update check keeps its download in the per-user folder " << folder
              << " (--user-dir), which " << (exists ? "is not a folder" : "does not exist") << "\n";
    return 1;
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    std::cerr << "vorpa-host: the update check keeps its download in the per-user folder " << folder
              << " (--user-dir), which cannot be written: " << std::strerror(error) << "\n";
    return 1;
  }
  const size_t pages = vorpa::host::Recorded().openedPages.size();
  const size_t boxes = vorpa::host::Recorded().boxes.size();
  // The check worked when the command ran and said no error or warning.
  const bool worked =
      vorpa::host::ExecuteCommand(kUpdateCommand, GetActiveDocument()) && !FailureBoxSince(boxes);
  const auto& opened = vorpa::host::Recorded().openedPages;
  for (size_t i = pages; i < opened.size(); ++i) std::cout << "opened page " << opened[i] << "\n";
  std::cout << "update check: " << (worked ? "true" : "false") << "\n" << std::flush;
  return worked ? 0 : 1;
}

const Registrar r1({"menu", "menu [NAME]",
                    "print a menu resource (default M_EDITOR) as the modules left it", 0, 1,
                    kPhaseReport, PrintMenu});
const Registrar r2(
    {"check-update", "check-update",
     "run the update check command (server: VORPA_UPDATE_SERVER, else the maker's address; "
     "certificate authorities: VORPA_UPDATE_CA_FILE, else the system's); 1 when it failed",
     0, 0, kPhaseRun, CheckUpdate});

}  // namespace
}  // namespace vorpa::cli

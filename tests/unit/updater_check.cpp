// The update check: reading the version file, the comparison with the module's version, what the
// user is told, the update dialog and its download button, and a download that fails. The version
// file is served from a file:// folder of the test (VORPA_UPDATE_SERVER); nothing reaches a network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "VORPA_import_c4d_Updater.h"
#include "c4d_menu.h"
#include "frame_test_support.h"

namespace {

namespace fs = std::filesystem;
using frame_test::Console;
using frame_test::HostWithModule;
using vorpa::host::DialogAction;
using vorpa::host::DialogScript;
using vorpa::host::Fault;
using vtest::TempFolder;

// Any update check in this program that has no server of its own finds none (never the network).
const bool kNoNetwork = [] {
  // The final 0 means an existing VORPA_UPDATE_SERVER is left as it is, so only a process that has
  // none gets this folder; it runs while the namespace's globals are set up, before any test.
  setenv("VORPA_UPDATE_SERVER", "file:///nonexistent/vorpa-update-server", 0);
  return true;
}();

// The server path of the version file: Serve writes it under files/updates, and the HTTP test
// expects exactly this name in the request line.
const char* const kVersionFile = "VORPA_importer_for_C4D_R2025_version.ini";
// The name of the downloaded copy in the per-user folder; tests check that it is gone after a
// check.
const char* const kLocalFile = "VORPA_importer_for_C4D_version.ini";

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is saved before it is overwritten so the destructor can put it back; m_name
  // keeps only the pointer, so the name must live as long as the object, as the string literals
  // used here do.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed rather than set to an empty value; nested
  // objects restore in reverse order of construction.
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// The user presses a button of the update dialog.
void PressInDialog(Int32 button) {
  // One press action in a script for resource 21500, the resource that UpdateDialogs counts; each
  // caller queues it before RunCommand.
  DialogAction press;
  press.kind = DialogAction::Kind::Press;
  press.id = button;
  DialogScript script;
  script.dialog = 21500;
  script.actions.push_back(press);
  vorpa::host::QueueDialogScript(script);
}

// Creating the parent folders lets Serve write into files/updates of a fresh folder; binary mode
// keeps \r\n and zero bytes as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A started host with the module, a per-user folder, and the check's server in a folder of its own.
class UpdaterTest : public ::testing::Test {
 protected:
  // serverDir is declared before server, so its path exists when the variable is set; host is
  // declared after, so it is built with the variable already in place and destroyed before the
  // variable is restored.
  UpdaterTest() : server("VORPA_UPDATE_SERVER", "file://" + serverDir.Path().string()) {}
  void SetUp() override {
    vorpa::host::RemoveMenuResource("M_EDITOR");
    ASSERT_TRUE(host.Start());
    // Set after Start, so the check's local file lands in this test's own folder.
    vorpa::host::SetUserDir(userDir.Path().string());
    // Drops whatever startup recorded, so boxes, pointer changes and dialog records come only from
    // the test's RunCommand.
    vorpa::host::ClearRecording();
  }
  // Writes the version file at serverDir/files/updates/<kVersionFile>, the path the check asks for
  // under VORPA_UPDATE_SERVER.
  void Serve(const std::string& bytes) {
    WriteFile(serverDir.Path() / "files" / "updates" / kVersionFile, bytes);
  }
  // Returns the host's answer for the command: true after either box, false when the dialog closes
  // with Later or cannot be made.
  bool RunCommand() { return vorpa::host::ExecuteCommand(1028635, GetActiveDocument()); }
  // Only the texts are collected; the icon flags are read from Recorded() directly.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : vorpa::host::Recorded().boxes) texts.push_back(box.text);
    return texts;
  }
  // Expected box texts come from the string resources, so the tests follow whatever text the
  // resources hold.
  std::string Text(Int32 id) const { return GeLoadString(id).GetUtf8(); }
  // Counts every recorded dialog with resource 21500 since the last ClearRecording; dialogs of
  // other resources do not count.
  size_t UpdateDialogs() const {
    size_t n = 0;
    for (const auto& record : vorpa::host::DialogRecords()) n += record.resource == 21500 ? 1 : 0;
    return n;
  }

  TempFolder serverDir;
  TempFolder userDir;
  ScopedEnv server;
  HostWithModule host;
};

// ---- what the user is told for each outcome --------------------------------------------------

struct OutcomeCase {
  // Turned into the test's name by the generator below.
  const char* label;
  std::string file;
  // The one console line the check must print for this file.
  const char* consoleLine;
};

class UpdaterOutcome : public UpdaterTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Each case gets exactly one console line, one information box, and no update dialog.
TEST_P(UpdaterOutcome, NothingNewerGivesTheInformationBox) {
  Serve(GetParam().file);
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Console(), std::vector<std::string>{GetParam().consoleLine});
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21003)});
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags, GEMB::ICONASTERISK);
  EXPECT_EQ(UpdateDialogs(), 0u);
  // Busy while it ran, normal afterwards; the host's threads stopped first; the local file gone.
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{3, 2}));
  EXPECT_EQ(vorpa::host::Recorded().stopAllThreads, 1);
  EXPECT_FALSE(fs::exists(userDir.Path() / kLocalFile));
}

// Only "same" (2.62) prints the newest-version line. "older" (2.615 < 2.62) prints the other line.
// So do "Version=2.7" (the capitalized key is not read as the version), "huge", "empty" and
// garbage. Every case ends in the information box and never in the dialog.
INSTANTIATE_TEST_SUITE_P(
    Files, UpdaterOutcome,
    ::testing::Values(
        OutcomeCase{
            "same",
            "name=Vorpa importer\nversion=2.62\ndate=2025-01-01\ndownload=https://x.example/\n",
            "Network Version: You already have the newest version"},
        OutcomeCase{"older", "version=2.615\r\n", "Network Version: Bigger! Interesting"},
        OutcomeCase{"capital key", "Version=2.7\n", "Network Version: Bigger! Interesting"},
        OutcomeCase{
            "garbage",
            std::string("\x00\x01\xff\xfe=\x80\n\x17\x7f\x00", 10) + std::string(9000, '\xc3'),
            "Network Version: Bigger! Interesting"},
        OutcomeCase{"not a number", "version=two\n", "Network Version: Bigger! Interesting"},
        OutcomeCase{"huge", "version=1e400\n", "Network Version: Bigger! Interesting"},
        OutcomeCase{"empty", "", "Network Version: Bigger! Interesting"}),
    [](const auto& info) {
      // Spaces become underscores because gtest accepts only letters, digits and underscores in
      // test names, e.g. "capital key" becomes capital_key.
      std::string name = info.param.label;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(UpdaterTest, DownloadFailureGivesTheErrorBoxAndLibcurlsTextOnStderr) {
  // No version file on the server.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("curl_easy_perform() failed: "), std::string::npos) << err;
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags, GEMB::ICONSTOP);
  EXPECT_TRUE(Console().empty());
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{3, 2}));
}

TEST_F(UpdaterTest, LocalFileThatCannotBeWrittenGivesTheErrorBox) {
  Serve("version=2.62\n");
  // A folder under the per-user folder that is never created, so the local copy cannot be written
  // even though the download itself succeeds.
  vorpa::host::SetUserDir((userDir.Path() / "missing").string());
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  EXPECT_TRUE(Console().empty());
}

TEST_F(UpdaterTest, AnOverlongVersionFileFailsTheDownload) {
  // The body is 13 bytes longer than VERSIONCHECK_MAX_FILE_SIZE; although it starts with a
  // readable version, the whole download is refused.
  Serve("version=2.62\n" + std::string(VERSIONCHECK_MAX_FILE_SIZE, '#'));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "),
            std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
}

TEST_F(UpdaterTest, ALeftoverLocalFileIsReplaced) {
  // A stale copy claiming 9.99 would bring up the dialog if it were read; the newest-version line
  // shows the download replaced it.
  WriteFile(userDir.Path() / kLocalFile, "version=9.99\n");
  Serve("version=2.62\n");
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Console(),
            std::vector<std::string>{"Network Version: You already have the newest version"});
}

// ---- the update dialog -----------------------------------------------------------------------

const char* const kNewer =
    "name=Vorpa importer\n"
    "\n"
    "date =  2026-03-01  \r\n"
    "version = 2.7 \n"
    "download=https://www.vorpa.example/download/vorpa-2.7.zip\n";

// The press on 21507 is queued first, so the dialog answers as soon as the command opens it.
TEST_F(UpdaterTest, NewerVersionShowsTheDialogAndDownloadOpensThePage) {
  Serve(kNewer);
  PressInDialog(21507);
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Console(), std::vector<std::string>{
                           "Network Version: You are running an OLD version, Updating..."});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(vorpa::host::Recorded().openedPages,
            std::vector<std::string>{"https://www.vorpa.example/download/vorpa-2.7.zip"});

  ASSERT_EQ(UpdateDialogs(), 1u);
  const vorpa::host::DialogRecord& record = vorpa::host::DialogRecords().back();
  EXPECT_TRUE(record.opened);
  EXPECT_TRUE(record.result);
  EXPECT_TRUE(record.errors.empty());
  ASSERT_FALSE(record.snapshots.empty());
  const vorpa::host::DialogSnapshot& shown = record.snapshots.back();
  const std::string serverAddress = "file://" + serverDir.Path().string();
  // Values are trimmed of spaces and \r: "version = 2.7 " shows as 2.7, and "date =  2026-03-01
  // \r" as 2026-03-01.
  EXPECT_EQ(shown.Find(21502)->value.GetString(), String("2.62"));
  EXPECT_EQ(shown.Find(21503)->value.GetString(), String("2.7"));
  EXPECT_EQ(shown.Find(21504)->value.GetString(), String("2026-03-01"));
  // The link's text is the bare server address; the target adds the changelog path to it.
  EXPECT_EQ(shown.Find(21505)->linkText, String(serverAddress));
  EXPECT_EQ(shown.Find(21505)->link,
            String(serverAddress + "/products/vorpa-importer-for-cinema-4d/changelog/"));
  EXPECT_TRUE(shown.Find(21501)->attached);
  EXPECT_EQ(shown.Find(21501)->areaFlags, USERAREAFLAGS::COREMESSAGE);
  // The local copy is removed on this path too, after the dialog has closed.
  EXPECT_FALSE(fs::exists(userDir.Path() / kLocalFile));
}

TEST_F(UpdaterTest, LaterClosesTheDialogWithFalseAndOpensNothing) {
  Serve(kNewer);
  PressInDialog(21506);
  EXPECT_FALSE(RunCommand());
  EXPECT_TRUE(vorpa::host::Recorded().openedPages.empty());
  ASSERT_EQ(UpdateDialogs(), 1u);
  EXPECT_FALSE(vorpa::host::DialogRecords().back().result);
}

// The download address comes from the version file: only an https page (or one on the check's own
// server) is opened; the button still closes the dialog.
struct DownloadCase {
  std::string download;
  bool opened;
};

class UpdaterDownloadAddress : public UpdaterTest,
                               public ::testing::WithParamInterface<DownloadCase> {};

// Every case serves version 3.0, newer than 2.62, so the dialog always opens and the press always
// reaches the download button.
TEST_P(UpdaterDownloadAddress, OnlySafeAddressesAreOpened) {
  Serve("version=3.0\ndownload=" + GetParam().download + "\n");
  PressInDialog(21507);
  EXPECT_TRUE(RunCommand());
  const auto& opened = vorpa::host::Recorded().openedPages;
  // gtest evaluates the streamed message only on failure, and failure means opened is not empty,
  // so opened[0] is then in range.
  if (GetParam().opened)
    EXPECT_EQ(opened, std::vector<std::string>{GetParam().download});
  else
    EXPECT_TRUE(opened.empty()) << opened[0];
}

// The scheme is compared without regard to case ("HTTPS" is opened). Plain http, an https address
// with no host, one with a space, and non-web schemes or bare paths are all refused.
INSTANTIATE_TEST_SUITE_P(Addresses, UpdaterDownloadAddress,
                         ::testing::Values(DownloadCase{"https://www.vorpa.example/get", true},
                                           DownloadCase{"HTTPS://mirror.example/vorpa.zip", true},
                                           DownloadCase{"", false},
                                           DownloadCase{"file:///etc/passwd", false},
                                           DownloadCase{"javascript:alert(1)", false},
                                           DownloadCase{"http://www.vorpa.example/get", false},
                                           DownloadCase{"https://", false},
                                           DownloadCase{"https://a.example/x y", false},
                                           DownloadCase{"/usr/bin/xterm", false}));

TEST_F(UpdaterTest, ADownloadOnTheChecksOwnServerIsOpened) {
  const std::string page = "file://" + serverDir.Path().string() + "/files/vorpa-2.7.zip";
  Serve("version=2.7\ndownload=" + page + "\n");
  PressInDialog(21507);
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(vorpa::host::Recorded().openedPages, std::vector<std::string>{page});
  // A look-alike host name is not the server.
  EXPECT_FALSE(
      IsOpenableDownloadAddress(String("file://" + serverDir.Path().string() + "x/a.zip")));
}

TEST_F(UpdaterTest, MissingDialogResourceOrNoMemoryForTheDialogAnswersFalseWithoutABox) {
  Serve(kNewer);
  // With the dialog resource missing, the command answers false and neither a box nor a page
  // follows.
  vorpa::host::InjectFault(Fault::MissingDialog, static_cast<Int64>(21500));
  EXPECT_FALSE(RunCommand());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(vorpa::host::Recorded().openedPages.empty());

  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<UpdateDialog>());
  // Counted before the second run, so an equal count afterwards means no update dialog record was
  // made once the object could not be created.
  const size_t dialogs = UpdateDialogs();
  EXPECT_FALSE(RunCommand());
  EXPECT_EQ(UpdateDialogs(), dialogs);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(fs::exists(userDir.Path() / kLocalFile));
}

// ---- over HTTP from a loopback server ---------------------------------------------------------

// Answers one HTTP request on 127.0.0.1 with a fixed response, on a thread of its own.
class OneShotHttpServer {
 public:
  // Port 0 lets the system choose a free loopback port; getsockname reads back the chosen one.
  explicit OneShotHttpServer(std::string response) : m_response(std::move(response)) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t size = sizeof(addr);
    // On any failure no thread starts, m_port stays 0 and Address() names port 0; the destructor
    // still closes a socket that was opened.
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_socket, 1) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    m_port = ntohs(addr.sin_port);
    // Started last, after m_port is known; the thread uses this, so the object must not move while
    // it runs.
    m_thread = std::thread([this] { Serve(); });
  }
  ~OneShotHttpServer() {
    // Joined before the socket is closed, so Serve is never polling a closed descriptor.
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  const std::string& Request() const { return m_request; }

 private:
  void Serve() {
    pollfd waiting{m_socket, POLLIN, 0};
    // Waits at most 20 seconds for one connection; only one client is ever accepted.
    if (poll(&waiting, 1, 20000) != 1) return;  // the client never came: give up rather than hang
    const int client = accept(m_socket, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    // Reads until the blank line that ends the headers; any request body is not read.
    while (m_request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      m_request.append(buffer, static_cast<size_t>(n));
    }
    // MSG_NOSIGNAL makes a client that has already gone away give an error instead of SIGPIPE
    // ending the test program.
    send(client, m_response.data(), m_response.size(), MSG_NOSIGNAL);
    close(client);
  }

  std::string m_response;
  int m_socket = -1;
  int m_port = 0;
  std::thread m_thread;
  // Filled by the server thread; the test reads it after its request has been answered.
  std::string m_request;
};

// Content-Length is the body's byte count, e.g. "version=2.62\n" gives 13; Connection: close ends
// the exchange after one answer.
std::string HttpResponse(const char* status, const std::string& body) {
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(UpdaterTest, TheVersionFileComesOverHttpFromTheServersPath) {
  std::string request;
  {
    OneShotHttpServer http(HttpResponse("200 OK", "version=2.62\n"));
    ScopedEnv address("VORPA_UPDATE_SERVER", http.Address());
    EXPECT_TRUE(RunCommand());
    request = http.Request();
  }
  EXPECT_EQ(
      request.rfind("GET /files/updates/VORPA_importer_for_C4D_R2025_version.ini HTTP/1.1\r\n", 0),
      0u)
      << request;
  EXPECT_EQ(Console(),
            std::vector<std::string>{"Network Version: You already have the newest version"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21003)});
}

TEST_F(UpdaterTest, AServerErrorPageIsAFailedDownloadNotAVersionFile) {
  // The body holds a newer-looking version line, yet the 404 status alone makes it a failed
  // download with no dialog.
  OneShotHttpServer http(HttpResponse("404 Not Found", "<html>version=9.0</html>\n"));
  ScopedEnv address("VORPA_UPDATE_SERVER", http.Address());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "),
            std::string::npos);
  EXPECT_TRUE(Console().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  EXPECT_EQ(UpdateDialogs(), 0u);
}

// ---- the version file's address --------------------------------------------------------------

TEST(UpdaterAddress, MakersServerByDefaultAndCutAt255Characters) {
  ASSERT_TRUE(kNoNetwork);
  {
    ScopedEnv none("VORPA_UPDATE_SERVER", "");
    VersionCheck check;
    EXPECT_STREQ(
        check.address,
        "https://www.vorpa.example/files/updates/VORPA_importer_for_C4D_R2025_version.ini");
    EXPECT_EQ(check.version, String());
  }
  // 8 + 300 + 8 = 316 characters, plus the trailing slash; only the first 255 are kept, so the
  // address ends inside the host name and holds no file path.
  const std::string longServer = "https://" + std::string(300, 'a') + ".example";
  ScopedEnv server("VORPA_UPDATE_SERVER", longServer + "/");
  VersionCheck check;
  EXPECT_EQ(std::string(check.address), longServer.substr(0, 255));
}

}  // namespace

// The update check: reading the version file, the comparison with the module's version, what the
// user is told, the update dialog and its download button, and downloads that fail. The version
// file is served from a file:// folder of the test (VORPA_UPDATE_SERVER) or by a web server of the
// test on the loopback interface, over HTTP or HTTPS; nothing reaches a network.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DialogScript.h"
#include "LoopbackServer.h"
#include "ScopedEnv.h"
#include "VORPA_import_c4d_VersionCheck.h"
#include "c4d_menu.h"
#include "frame_test_support.h"
#include "host_gui.h"
#include "krato_File.h"

namespace {

namespace fs = std::filesystem;
using frame_test::Console;
using frame_test::HostWithModule;
using vorpa::host::DialogScript;
using vorpa::host::Fault;
using vtest::HttpResponse;
using vtest::LoopbackServer;
using vtest::ScopedEnv;
using vtest::TempFolder;

// Any update check in this program that has no server of its own finds none (never the network).
const bool kNoNetwork = [] {
  setenv("VORPA_UPDATE_SERVER", "file:///nonexistent/vorpa-update-server", 0);
  return true;
}();

const char* const kVersionFile = "VORPA_importer_for_C4D_R2025_version.ini";
const char* const kLocalFile = "VORPA_importer_for_C4D_version.ini";

// The user presses buttons of the update dialog, one after the other.
void PressInDialog(std::initializer_list<Int32> buttons) {
  DialogScript script;
  script.dialog = 21500;
  for (const Int32 button : buttons) script.actions.push_back(dialog_script::Press(button));
  vorpa::host::QueueDialogScript(script);
}
void PressInDialog(Int32 button) {
  PressInDialog({button});
}

// A parameter's label as a test name.
std::string TestName(std::string label) {
  for (char& c : label)
    if (c == ' ') c = '_';
  return label;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A started host with the module, a per-user folder, and the check's server in a folder of its own.
class VersionCheckTest : public ::testing::Test {
 protected:
  VersionCheckTest() : server("VORPA_UPDATE_SERVER", "file://" + serverDir.Path().string()) {}
  void SetUp() override {
    vorpa::host::RemoveMenuResource("M_EDITOR");
    ASSERT_TRUE(host.Start());
    vorpa::host::SetUserDir(userDir.Path().string());
    vorpa::host::ClearRecording();
  }
  void Serve(const std::string& bytes) {
    WriteFile(serverDir.Path() / "files" / "updates" / kVersionFile, bytes);
  }
  bool RunCommand() { return vorpa::host::ExecuteCommand(1028635, GetActiveDocument()); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : vorpa::host::Recorded().boxes) texts.push_back(box.text);
    return texts;
  }
  std::string Text(Int32 id) const { return GeLoadString(id).GetUtf8(); }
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
  const char* label;
  std::string file;
  const char* consoleLine;
};

class VersionCheckOutcome : public VersionCheckTest,
                            public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(VersionCheckOutcome, NothingNewerGivesTheInformationBox) {
  Serve(GetParam().file);
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Console(), std::vector<std::string>{GetParam().consoleLine});
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21003)});
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags, GEMB::ICONASTERISK);
  EXPECT_EQ(UpdateDialogs(), 0u);
  // Busy while it ran, normal afterwards; the host's threads stopped first; the local file gone.
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{3, 2}));
  EXPECT_EQ(vorpa::host::Recorded().stopAllThreads, 1);
  EXPECT_TRUE(fs::is_empty(userDir.Path()));  // the local file gone
}

INSTANTIATE_TEST_SUITE_P(
    Files, VersionCheckOutcome,
    ::testing::Values(
        OutcomeCase{
            "same",
            "name=Vorpa importer\nversion=2.62\ndate=2025-01-01\ndownload=https://x.example/\n",
            "Network Version: You already have the newest version"},
        OutcomeCase{"older", "version=2.615\r\n", "Network Version: Bigger! Interesting"},
        OutcomeCase{"zero", "version = 0\n", "Network Version: Bigger! Interesting"}),
    [](const auto& info) { return TestName(info.param.label); });

// A file without a readable version says nothing about the offered version: the check failed.
struct UnreadableCase {
  const char* label;
  std::string file;
};

class VersionCheckUnreadableVersion : public VersionCheckTest,
                                      public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(VersionCheckUnreadableVersion, GivesTheErrorBox) {
  Serve(GetParam().file);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the version file holds no readable version"), std::string::npos) << err;
  EXPECT_TRUE(Console().empty());
  ASSERT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags, GEMB::ICONSTOP);
  EXPECT_EQ(UpdateDialogs(), 0u);
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{3, 2}));
  EXPECT_TRUE(fs::is_empty(userDir.Path()));  // the local file gone
}

INSTANTIATE_TEST_SUITE_P(
    Files, VersionCheckUnreadableVersion,
    ::testing::Values(
        UnreadableCase{"empty", ""},
        UnreadableCase{"empty value", "name=Vorpa importer\nversion=\ndate=2025-01-01\n"},
        UnreadableCase{"capital key", "Version=2.7\n"},
        UnreadableCase{"not a number", "version=two\n"},
        UnreadableCase{"number and words", "version=2.70 beta\n"},
        UnreadableCase{"negative", "version=-3.0\n"}, UnreadableCase{"huge", "version=1e400\n"},
        UnreadableCase{"zero byte", std::string("version=2.\0"
                                                "70\n",
                                                14)},
        UnreadableCase{"zero byte after a version", std::string("version=2.7\0"
                                                                "0\n",
                                                                14)},
        UnreadableCase{"point without digits", "version=2.\n"},
        UnreadableCase{"exponent", "version=262e-2\n"},
        UnreadableCase{"html page",
                       "<!DOCTYPE html>\n<html><head><title>Moved</title></head>\n"
                       "<body>The document has moved.</body></html>\n"},
        UnreadableCase{"garbage", std::string("\x00\x01\xff\xfe=\x80\n\x17\x7f\x00", 10) +
                                      std::string(9000, '\xc3')}),
    [](const auto& info) { return TestName(info.param.label); });

TEST_F(VersionCheckTest, DownloadFailureGivesTheErrorBoxAndLibcurlsTextOnStderr) {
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

// A local file that cannot be made or written (on a full disk: here the file-size limit) gives the
// error box, and the error stream names the file and the system's reason.
TEST_F(VersionCheckTest, LocalFileThatCannotBeWrittenGivesTheErrorBoxAndTheReason) {
  const struct {
    const char* what;
    bool missingFolder;
    long sizeLimit;  // bytes a file may hold; 0 for no limit
    const char* reason;
  } cases[] = {
      {"a missing folder", true, 0, "No such file or directory"},
      {"a full disk", false, 4, "File too large"},
  };
  Serve("version=2.62\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = c.missingFolder ? userDir.Path() / "missing" : userDir.Path();
    vorpa::host::SetUserDir(folder.string());
    // The limit holds in a process of its own; a write past it fails (SIGXFSZ ignored).
    const vtest::ChildEnd end = vtest::RunInChild([&] {
      if (c.sizeLimit != 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(c.sizeLimit), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      vorpa::host::ClearRecording();
      const bool told =
          RunCommand() && Boxes() == std::vector<std::string>{Text(21002)} && Console().empty();
      return told ? 0 : 1;
    });
    EXPECT_EQ(end.code, 0);
    const std::string said = "Vorpa update check: cannot write the version file " +
                             (folder / ".vorpa-version-").string();
    const size_t at = end.err.find(said);
    ASSERT_NE(at, std::string::npos) << end.err;
    EXPECT_NE(end.err.find(std::string(": ") + c.reason + "\n", at), std::string::npos) << end.err;
    EXPECT_TRUE(fs::is_empty(userDir.Path()));
  }
}

TEST_F(VersionCheckTest, AnOverlongVersionFileFailsTheDownload) {
  Serve("version=2.62\n" + std::string(kVersionCheckMaxFileSize, '#'));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "),
            std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
}

// The local file of a check that a process made and left when it ended, an hour old or older.
std::string KilledChecksFile(const fs::path& folder, long age) {
  const vtest::ChildEnd end = vtest::RunInChild([] {
    VersionCheck check;
    std::ofstream(check.localFile.GetUtf8()) << "version=9.99\n";
    std::_Exit(0);  // without the destructor, as a killed check
    return 0;
  });
  EXPECT_EQ(end.code, 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".vorpa-version-", 0) != 0) continue;
    if (fs::file_time_type::clock::now() - entry.last_write_time() > std::chrono::minutes(1))
      continue;
    EXPECT_TRUE(vtest::SetTimesBack(entry.path().string(), age));
    return name;
  }
  return std::string();
}

// Each check downloads into a file of its own: a file at the old fixed name, or a version file of a
// check still running, is neither read nor removed; one of a check that was killed is removed once
// it is an hour old.
TEST_F(VersionCheckTest, EveryCheckHasALocalFileOfItsOwnAndKilledChecksLeaveNone) {
  const std::string running =
      ".vorpa-version-" + SystemMark() + "-" + std::to_string(getppid()) + "-0";
  for (const std::string& name : {std::string(kLocalFile), running})
    WriteFile(userDir.Path() / name, "version=9.99\n");
  ASSERT_TRUE(
      vtest::SetTimesBack((userDir.Path() / running).string(), kStaleTemporarySeconds + 60));
  const std::string killed = KilledChecksFile(userDir.Path(), kStaleTemporarySeconds + 60);
  const std::string recent = KilledChecksFile(userDir.Path(), 0);
  ASSERT_FALSE(killed.empty());
  ASSERT_FALSE(recent.empty());
  Serve("version=2.62\n");
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(Console(),
            std::vector<std::string>{"Network Version: You already have the newest version"});
  EXPECT_TRUE(fs::exists(userDir.Path() / kLocalFile));
  EXPECT_TRUE(fs::exists(userDir.Path() / running));
  EXPECT_TRUE(fs::exists(userDir.Path() / recent));
  EXPECT_FALSE(fs::exists(userDir.Path() / killed));
  VersionCheck first, second;
  EXPECT_NE(first.localFile.GetUtf8(), second.localFile.GetUtf8());
  EXPECT_EQ(first.localFile.GetDirectory().GetUtf8(), userDir.Path().string());
}

// Two checks that are each the first process of a container of their own (process id 1 there)
// download into files of their own in the per-user folder they share.
TEST_F(VersionCheckTest, ChecksThatAreProcessOneOfTheirContainersHaveFilesOfTheirOwn) {
  TempFolder names;
  // The file a check names, written down by the check's process.
  const auto check = [&](const char* which) {
    VersionCheck versionCheck;
    std::ofstream(names.Path() / which) << versionCheck.localFile.GetUtf8();
  };
  // The second container runs while the first does (made from the first's process 1).
  vtest::ChildEnd end;
  const std::string skip = vtest::RunInNewPidNamespace(
      1,
      [&] {
        check("first");
        vtest::ChildEnd inner;
        const std::string why = vtest::RunInNewPidNamespace(
            1,
            [&] {
              check("second");
              return 0;
            },
            &inner);
        return why.empty() ? inner.code : 1;
      },
      &end);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(end.code, 0) << "signal " << end.signal << ": " << end.err;
  const auto read = [&](const char* which) {
    std::ifstream in(names.Path() / which);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string first = read("first");
  const std::string second = read("second");
  EXPECT_NE(first.find("-1-"), std::string::npos) << first;
  EXPECT_NE(second.find("-1-"), std::string::npos) << second;
  EXPECT_NE(first, second);
}

// ---- the update dialog -----------------------------------------------------------------------

const char* const kNewer =
    "name=Vorpa importer\n"
    "\n"
    "date =  2026-03-01  \r\n"
    "version = 2.7 \n"
    "download=https://www.vorpa.example/download/vorpa-2.7.zip\n";

TEST_F(VersionCheckTest, NewerVersionShowsTheDialogAndDownloadOpensThePage) {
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
  EXPECT_EQ(shown.Find(21502)->value.GetString(), String("2.62"));
  EXPECT_EQ(shown.Find(21503)->value.GetString(), String("2.7"));
  EXPECT_EQ(shown.Find(21504)->value.GetString(), String("2026-03-01"));
  EXPECT_EQ(shown.Find(21505)->linkText, String(serverAddress));
  EXPECT_EQ(shown.Find(21505)->link,
            String(serverAddress + "/products/vorpa-importer-for-cinema-4d/changelog/"));
  EXPECT_TRUE(shown.Find(21501)->attached);
  EXPECT_EQ(shown.Find(21501)->areaFlags, USERAREAFLAGS::COREMESSAGE);
  EXPECT_TRUE(fs::is_empty(userDir.Path()));  // the local file gone
}

TEST_F(VersionCheckTest, LaterClosesTheDialogWithFalseAndOpensNothing) {
  Serve(kNewer);
  PressInDialog(21506);
  EXPECT_FALSE(RunCommand());
  EXPECT_TRUE(vorpa::host::Recorded().openedPages.empty());
  ASSERT_EQ(UpdateDialogs(), 1u);
  EXPECT_FALSE(vorpa::host::DialogRecords().back().result);
}

// The download address comes from the version file: only an https page (or one on the check's own
// server) is opened, and the dialog closes. Any other address gives the error box and the dialog
// stays open until the user presses Later.
struct DownloadCase {
  std::string download;
  bool opened;
};

class VersionCheckDownloadAddress : public VersionCheckTest,
                                    public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(VersionCheckDownloadAddress, OnlySafeAddressesAreOpened) {
  Serve("version=3.0\ndownload=" + GetParam().download + "\n");
  PressInDialog({21507, 21506});
  const bool result = RunCommand();
  const auto& opened = vorpa::host::Recorded().openedPages;
  ASSERT_EQ(UpdateDialogs(), 1u);
  const vorpa::host::DialogRecord& record = vorpa::host::DialogRecords().back();
  EXPECT_TRUE(record.errors.empty());
  if (GetParam().opened) {
    EXPECT_TRUE(result);
    EXPECT_EQ(opened, std::vector<std::string>{GetParam().download});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(record.commands, std::vector<Int32>{21507});
  } else {
    EXPECT_FALSE(result);
    EXPECT_TRUE(opened.empty()) << opened[0];
    ASSERT_EQ(Boxes(), std::vector<std::string>{Text(21004)});
    EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags, GEMB::ICONSTOP);
    EXPECT_EQ(record.commands, (std::vector<Int32>{21507, 21506}));
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, VersionCheckDownloadAddress,
                         ::testing::Values(DownloadCase{"https://www.vorpa.example/get", true},
                                           DownloadCase{"HTTPS://mirror.example/vorpa.zip", true},
                                           DownloadCase{"", false},
                                           DownloadCase{"file:///etc/passwd", false},
                                           DownloadCase{"javascript:alert(1)", false},
                                           DownloadCase{"http://www.vorpa.example/get", false},
                                           DownloadCase{"https://", false},
                                           DownloadCase{"https://a.example/x y", false},
                                           DownloadCase{"/usr/bin/xterm", false}));

TEST_F(VersionCheckTest, ADownloadOnTheChecksOwnServerIsOpened) {
  const std::string page = "file://" + serverDir.Path().string() + "/files/vorpa-2.7.zip";
  Serve("version=2.7\ndownload=" + page + "\n");
  PressInDialog(21507);
  EXPECT_TRUE(RunCommand());
  EXPECT_EQ(vorpa::host::Recorded().openedPages, std::vector<std::string>{page});
  // A look-alike host name is not the server.
  EXPECT_FALSE(
      IsOpenableDownloadAddress(String("file://" + serverDir.Path().string() + "x/a.zip")));
}

TEST_F(VersionCheckTest, MissingDialogResourceOrNoMemoryForTheDialogAnswersFalseWithoutABox) {
  Serve(kNewer);
  vorpa::host::InjectFault(Fault::MissingDialog, static_cast<Int64>(21500));
  EXPECT_FALSE(RunCommand());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(vorpa::host::Recorded().openedPages.empty());

  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<UpdateDialog>());
  const size_t dialogs = UpdateDialogs();
  EXPECT_FALSE(RunCommand());
  EXPECT_EQ(UpdateDialogs(), dialogs);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(fs::is_empty(userDir.Path()));  // the local file gone
}

// ---- from a web server on the loopback interface -------------------------------------------

TEST_F(VersionCheckTest, TheVersionFileComesOverHttpFromTheServersPath) {
  std::string request;
  {
    LoopbackServer http({LoopbackServer::Manner::Answer, HttpResponse("200 OK", "version=2.62\n")});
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

TEST_F(VersionCheckTest, AServerErrorPageIsAFailedDownloadNotAVersionFile) {
  LoopbackServer http({LoopbackServer::Manner::Answer,
                       HttpResponse("404 Not Found", "<html>version=9.0</html>\n")});
  ScopedEnv address("VORPA_UPDATE_SERVER", http.Address());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "),
            std::string::npos);
  EXPECT_TRUE(Console().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  EXPECT_EQ(UpdateDialogs(), 0u);
}

// Short limits for the downloads of one test; the defaults come back afterwards.
class ShortDownloadLimits {
 public:
  ShortDownloadLimits() : m_old(GetDownloadLimits()) {
    DownloadLimits limits;
    limits.connectMs = 500;
    limits.lowSpeedBytes = 10;
    limits.lowSpeedSeconds = 2;
    limits.totalMs = 4000;
    SetDownloadLimits(limits);
  }
  ~ShortDownloadLimits() { SetDownloadLimits(m_old); }

 private:
  DownloadLimits m_old;
};

// How the server's certificate relates to what the module trusts.
enum class Tls {
  None,       // plain HTTP
  Trusted,    // the module is told to trust the authority that signed it
  Untrusted,  // signed by an authority the module does not know
  OtherName,  // trusted authority, but made for a name other than the address
};

struct ServerCase {
  const char* label;
  LoopbackServer::Manner manner;
  std::string response;
  Tls tls;
  bool readable;          // the check reads the version (else the error box)
  const char* errorText;  // part of the standard error stream's text
};

const std::string kCurrentFile = HttpResponse("200 OK", "name=Vorpa importer\nversion=2.62\n");

class VersionCheckServer : public VersionCheckTest,
                           public ::testing::WithParamInterface<ServerCase> {};

TEST_P(VersionCheckServer, OnlyAVersionFileFromAVerifiedServerWithinTheLimitsIsRead) {
  const ServerCase& c = GetParam();
  ShortDownloadLimits limits;
  const vtest::TestCertificates certificates =
      vtest::MakeTestCertificates(c.tls == Tls::OtherName ? "DNS:vorpa.invalid" : "IP:127.0.0.1");
  ASSERT_FALSE(certificates.caPem.empty());
  const fs::path caFile = serverDir.Path() / "authority.pem";
  WriteFile(caFile, certificates.caPem);
  const bool trusted = c.tls == Tls::Trusted || c.tls == Tls::OtherName;
  ScopedEnv authority("VORPA_UPDATE_CA_FILE", trusted ? caFile.string() : std::string());

  LoopbackServer::Options options;
  options.manner = c.manner;
  options.response = c.response;
  options.tls = c.tls == Tls::None ? nullptr : &certificates;
  std::string err;
  {
    LoopbackServer server(options);
    ASSERT_FALSE(server.Address().empty());
    ScopedEnv address("VORPA_UPDATE_SERVER", server.Address());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunCommand());
    err = testing::internal::GetCapturedStderr();
  }
  if (c.readable) {
    EXPECT_EQ(Console(),
              std::vector<std::string>{"Network Version: You already have the newest version"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21003)});
  } else {
    EXPECT_TRUE(Console().empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
  }
  EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
  EXPECT_EQ(UpdateDialogs(), 0u);
  EXPECT_TRUE(fs::is_empty(userDir.Path()));  // the local file gone
}

// A body trickled at 10 ms a byte comes faster than the low speed but takes longer than the total
// limit.
const std::string kTrickled =
    HttpResponse("200 OK", "version=2.62\n" + std::string(800, '#') + "\n");

INSTANTIATE_TEST_SUITE_P(
    Servers, VersionCheckServer,
    ::testing::Values(
        ServerCase{"https trusted", LoopbackServer::Manner::Answer, kCurrentFile, Tls::Trusted,
                   true, ""},
        ServerCase{"https untrusted", LoopbackServer::Manner::Answer, kCurrentFile, Tls::Untrusted,
                   false, "curl_easy_perform() failed: "},
        ServerCase{"https other name", LoopbackServer::Manner::Answer, kCurrentFile, Tls::OtherName,
                   false, "curl_easy_perform() failed: "},
        ServerCase{"never answers", LoopbackServer::Manner::Silent, "", Tls::None, false,
                   "Timeout was reached"},
        ServerCase{"trickles", LoopbackServer::Manner::Trickle, kTrickled, Tls::None, false,
                   "Timeout was reached"},
        ServerCase{"redirects", LoopbackServer::Manner::Answer,
                   HttpResponse("302 Found", "<html><body>Moved</body></html>\n",
                                "Location: /elsewhere/version.ini\r\n"),
                   Tls::None, false, "the server answered 302"},
        ServerCase{"redirect that looks like a version file", LoopbackServer::Manner::Answer,
                   HttpResponse("301 Moved Permanently", "version=9.0\n",
                                "Location: /elsewhere/version.ini\r\n"),
                   Tls::None, false, "the server answered 301"},
        ServerCase{"html page", LoopbackServer::Manner::Answer,
                   HttpResponse("200 OK", "<!DOCTYPE html>\n<html><body>Welcome</body></html>\n"),
                   Tls::None, false, "the version file holds no readable version"}),
    [](const auto& info) { return TestName(info.param.label); });

TEST_F(VersionCheckTest, AServerThatCannotBeReachedEndsTheCheckAtTheConnectLimit) {
  ShortDownloadLimits limits;
  vtest::UnansweredPort port;
  ASSERT_FALSE(port.Address().empty());
  ScopedEnv address("VORPA_UPDATE_SERVER", port.Address());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCommand());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("curl_easy_perform() failed: Timeout was reached"), std::string::npos) << err;
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(21002)});
}

TEST(VersionCheckLimits, TheDefaultsEndADeadOrTricklingServerWithinHalfAMinute) {
  EXPECT_LE(kVersionCheckConnectTimeoutMs, kVersionCheckTotalTimeoutMs);
  EXPECT_LE(kVersionCheckTotalTimeoutMs, 30000);
  EXPECT_GT(kVersionCheckLowSpeedBytes, 0);
  // No test left its shortened limits behind.
  EXPECT_EQ(GetDownloadLimits().totalMs, kVersionCheckTotalTimeoutMs);
}

// ---- the version file's address --------------------------------------------------------------

TEST(VersionCheckAddress, MakersServerByDefaultAndCutAt255Characters) {
  ASSERT_TRUE(kNoNetwork);
  {
    ScopedEnv none("VORPA_UPDATE_SERVER", "");
    VersionCheck check;
    EXPECT_STREQ(
        check.address,
        "https://www.vorpa.example/files/updates/VORPA_importer_for_C4D_R2025_version.ini");
    EXPECT_EQ(check.version, String());
  }
  const std::string longServer = "https://" + std::string(300, 'a') + ".example";
  ScopedEnv server("VORPA_UPDATE_SERVER", longServer + "/");
  VersionCheck check;
  EXPECT_EQ(std::string(check.address), longServer.substr(0, 255));
}

}  // namespace

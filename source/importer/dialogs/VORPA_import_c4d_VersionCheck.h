// The update check: asks the maker's web server whether a newer version than this one is offered.
// It downloads a small key=value version file into the user's folder, reads "name", "version",
// "date" and "download" from it, compares the offered version with its own and tells the user:
// an error box when nothing could be fetched, an information box when there is nothing newer, and
// the update dialog (dialog resource 21500) when a newer version is offered. It runs as the command
// Updater and from ReportError when an import met a scene file version it does not know.
//
// The web server is the maker's address (VORPA_MAKER_WEB_ADDRESS); the environment variable
// VORPA_UPDATE_SERVER replaces it when set (for example "file:///some/folder" or a loopback server).
// The server's certificate is always verified; the environment variable VORPA_UPDATE_CA_FILE names
// a file of certificate authorities (PEM) to verify it with instead of the system's, for a server
// whose certificate comes from an authority of its own.
#pragma once

#include <cstddef>

#include "c4d.h"
#include "VORPA_import_c4d_LogoDialog.h"

// Message ids of the check, and the update dialog with its gadgets.
constexpr Int32 IDS_UPDATE_FAILED = 21002;
constexpr Int32 IDS_UPDATE_CURRENT = 21003;
constexpr Int32 IDS_UPDATE_DOWNLOAD_REFUSED = 21004;
constexpr Int32 DLG_VORPA_UPDATE = 21500;
constexpr Int32 IDC_UPDATE_LOGO = 21501;
constexpr Int32 IDC_UPDATE_INSTALLED = 21502;
constexpr Int32 IDC_UPDATE_OFFERED = 21503;
constexpr Int32 IDC_UPDATE_DATE = 21504;
constexpr Int32 IDC_UPDATE_CHANGELOG = 21505;
constexpr Int32 IDC_UPDATE_LATER = 21506;
constexpr Int32 IDC_UPDATE_DOWNLOAD = 21507;

// Outcomes of CheckNetworkVersion.
constexpr Int32 kVersionCheckFailed = 0;
constexpr Int32 kVersionCheckCurrent = 1;
constexpr Int32 kVersionCheckNewer = 2;  // the server offers a newer version
constexpr Int32 kVersionCheckOlder = 3;  // the server offers an older one

// The largest version file the check accepts; a longer answer fails the download.
constexpr Int64 kVersionCheckMaxFileSize = 64 * 1024;

// Limits of the download, so that a server that does not answer or only trickles ends the check
// (the host's user interface waits for it): the connection must stand within the connect time, the
// transfer fails when it stays below the low speed for the low-speed time, and the whole download
// must end within the total time.
constexpr Int32 kVersionCheckConnectTimeoutMs = 10000;
constexpr Int32 kVersionCheckLowSpeedBytes = 10;  // bytes per second
constexpr Int32 kVersionCheckLowSpeedSeconds = 15;
constexpr Int32 kVersionCheckTotalTimeoutMs = 30000;

struct DownloadLimits {
  Int32 connectMs = kVersionCheckConnectTimeoutMs;
  Int32 lowSpeedBytes = kVersionCheckLowSpeedBytes;
  Int32 lowSpeedSeconds = kVersionCheckLowSpeedSeconds;
  Int32 totalMs = kVersionCheckTotalTimeoutMs;
};
// The limits of the downloads from now on (tests shorten them; DownloadLimits() are the defaults).
void SetDownloadLimits(const DownloadLimits& limits);
DownloadLimits GetDownloadLimits();

// One check. Construction makes the version file's web address and the local file name (a temporary
// name of this process in the user's folder, so that checks at the same time never share a file);
// destruction deletes the local file.
struct VersionCheck {
  VersionCheck();
  ~VersionCheck();
  VersionCheck(const VersionCheck&) = delete;
  VersionCheck& operator=(const VersionCheck&) = delete;

  String name;
  String version;
  String date;
  String download;    // the page the update dialog's download button opens
  char address[256];  // the version file's web address, zero-terminated
  Filename localFile;
};

// The web server of the check: VORPA_UPDATE_SERVER when set and not empty, else the maker's address;
// without a trailing "/".
String UpdateServerAddress();
// The file of certificate authorities that verifies the server: VORPA_UPDATE_CA_FILE when set and
// not empty, else empty (the system's authorities).
String UpdateCaFile();
// True when the download button may open the address: an https address, or one on the check's own
// server. Other schemes from the version file (file:, javascript:, a program ...) are not opened.
Bool IsOpenableDownloadAddress(const String& address);

// Reader of one key=value file.
class IniReader {
 public:
  explicit IniReader(const Filename& name);
  ~IniReader();
  IniReader(const IniReader&) = delete;
  IniReader& operator=(const IniReader&) = delete;

  // The value of the first line with the key (at most 255 bytes and a zero into destination).
  [[nodiscard]] Bool IniFindKey(const char* key, char destination[256]);
  // The value decoded as UTF-8, or def when the key is not found.
  String IniGetString(const char* key, const String& def);
  void IniClose();

  BaseFile* file;
  Int64 position;
  Int64 length;
  Int32 error;
  UChar block[4096];
  char line[256];
  // The line of the value last found held a zero byte, where the value read ends: it is not the
  // whole value.
  Bool valueCut;

 private:
  Int64 blockValid;  // bytes of the current block that the read delivered
};

// Splits a line at its first "=" into key and value, both without leading and trailing blanks.
[[nodiscard]] Bool IniSplitLine(const char* line, char key[256], char value[256]);
// Removes leading and trailing blanks (byte 32) in place.
void TrimSpaces(char text[256]);

// The version text as an integer times 100 (2.62 -> 262); not a number gives 0.
Int32 VersionNumber(const String& version);
// True when the text is a plain version (digits, optionally a point and more digits) that the host's
// text-to-number conversion reads as a finite number.
Bool IsReadableVersion(const String& version);

// Downloads address into the file at localPath within the download limits: 1 on success, 0 on
// failure (libcurl's error text goes to the standard error stream). An HTTP answer other than 2xx
// (an error page, a redirect, which is not followed) is a failure.
[[nodiscard]] Int32 DownloadToFile(const char* localPath, const char* address);
size_t WriteToFileCallback(void* data, size_t size, size_t count, void* target);

// Downloads and reads the version file: one of the kVersionCheck outcomes; a file without a readable
// version is kVersionCheckFailed.
[[nodiscard]] Int32 CheckNetworkVersion(VersionCheck& check);
// Runs a check and tells the user its outcome; true unless the update dialog could not be made or
// did not close with its download button.
[[nodiscard]] Bool RunVersionCheck(VersionCheck& check);

// The dialog that offers the newer version. Its download button opens the offered address and
// closes the dialog; an address that may not be opened gives an error box and the dialog stays.
class UpdateDialog : public GeModalDialog {
 public:
  explicit UpdateDialog(VersionCheck& check);
  ~UpdateDialog() override;
  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

 private:
  VersionCheck& check;
  BitmapArea logoArea;
};

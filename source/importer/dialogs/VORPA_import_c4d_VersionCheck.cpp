#include "VORPA_import_c4d_VersionCheck.h"

#include <curl/curl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Status.h"
#include "krato_Console.h"
#include "krato_File.h"

namespace {

// The kind of the check's temporary file in the user's folder (".vorpa-version-MARK-PID-N").
constexpr const char* kLocalFileKind = "version";
constexpr const char* kVersionFilePath = "/files/updates/VORPA_importer_for_C4D_R%d_version.ini";
constexpr const char* kChangeLogPath = "/products/vorpa-importer-for-cinema-4d/changelog/";
constexpr const char* kUnknown = "UNKNOWN";
constexpr Int64 kBlockSize = 4096;
constexpr Int32 kLineSize = 255;

Bool IsLineEnd(UChar byte) {
  return byte == 10 || byte == 13 || byte == 23;
}

// The file the download writes into, how much it has written and the system's error number of a
// write that failed (0 while none did).
struct DownloadTarget {
  FILE* file;
  Int64 written;
  int error;
};

// The limits of the downloads (SetDownloadLimits).
DownloadLimits g_downloadLimits;

// Says on the error stream that the version file cannot be written, and why.
void SayVersionFileUnwritten(const char* localPath, int error) {
  std::fprintf(stderr, "Vorpa update check: cannot write the version file %s: %s\n", localPath,
               SystemErrorText(error).c_str());
}

Bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// The server and the addresses

String UpdateCaFile() {
  const char* configured = std::getenv("VORPA_UPDATE_CA_FILE");
  return String(configured != nullptr ? configured : "");
}

String UpdateServerAddress() {
  const char* configured = std::getenv("VORPA_UPDATE_SERVER");
  std::string server =
      (configured != nullptr && configured[0] != 0) ? configured : VORPA_MAKER_WEB_ADDRESS;
  while (!server.empty() && server.back() == '/') server.pop_back();
  return String(server);
}

Bool IsOpenableDownloadAddress(const String& address) {
  const std::string text = address.GetUtf8();
  for (const char c : text)
    if (static_cast<UChar>(c) <= 32 || c == 127) return false;
  if (StartsWithNoCase(text, "https://") && text.size() > 8) return true;
  const std::string server = UpdateServerAddress().GetUtf8();
  if (server.empty() || text.compare(0, server.size(), server) != 0) return false;
  return text.size() == server.size() || text[server.size()] == '/' || text[server.size()] == '?' ||
         text[server.size()] == '#';
}

// ------------------------------------------------------------------------------------------------
// VersionCheck

VersionCheck::VersionCheck() {
  address[0] = 0;
  // A file of this check's own, so that checks running at the same time never share one.
  const std::string folder = GeGetC4DPath(C4D_PATH_PREFS).GetUtf8();
  if (!folder.empty()) {
    String name;
    name.SetCString(TemporaryFileName(folder, kLocalFileKind).c_str(), -1, STRINGENCODING::UTF8);
    localFile = Filename(name);
  }
  const std::string server = UpdateServerAddress().GetUtf8();
  char path[256];
  std::snprintf(path, sizeof(path), kVersionFilePath, kBuildYear);
  std::snprintf(address, sizeof(address), "%s%s", server.c_str(), path);
}

VersionCheck::~VersionCheck() {
  GeFKill(localFile);
}

// ------------------------------------------------------------------------------------------------
// IniReader

IniReader::IniReader(const Filename& name)
    : file(BaseFile::Alloc()),
      position(0),
      length(0),
      error(0),
      block{},
      line{},
      valueCut(false),
      blockValid(0) {
  if (!OpenFileRead(file, name)) {
    error = file ? FileGetError(file) : static_cast<Int32>(FILEERROR::OUTOFMEMORY);
    if (error == 0) error = static_cast<Int32>(FILEERROR::OPEN);
    return;
  }
  error = FileGetError(file);
  if (error == 0) length = file->GetLength();
}

IniReader::~IniReader() {
  IniClose();
}

void IniReader::IniClose() {
  BaseFile::Free(file);
}

Bool IniReader::IniFindKey(const char* key, char destination[256]) {
  if (file == nullptr || error != 0 || key == nullptr || destination == nullptr) return false;
  position = 0;
  blockValid = 0;
  valueCut = false;
  if (!FileSeek(file, 0)) return false;
  Int64 end = length;
  while (position < end) {
    Int32 stored = 0;
    Bool holdsZero = false;
    while (position < end && stored < kLineSize) {
      if (position % kBlockSize == 0) {
        const Int64 want = end - position < kBlockSize ? end - position : kBlockSize;
        const Int got = file->ReadBytes(block, static_cast<Int>(want), true);
        if (got <= 0) return false;
        blockValid = got;
      }
      const Int64 offset = position % kBlockSize;
      if (offset >= blockValid) {  // the file gave fewer bytes than its length: it ends here
        end = position;
        break;
      }
      const UChar byte = block[offset];
      ++position;
      if (IsLineEnd(byte)) {
        if (stored > 0) break;
        continue;
      }
      if (byte == 0) holdsZero = true;
      line[stored++] = static_cast<char>(byte);
    }
    line[stored] = 0;
    char foundKey[256];
    char value[256];
    if (!IniSplitLine(line, foundKey, value)) continue;
    if (std::strcmp(foundKey, key) == 0) {
      std::memcpy(destination, value, 256);
      destination[255] = 0;
      // A zero byte ends the text of the line: the value read is not the whole value.
      valueCut = holdsZero;
      return true;
    }
  }
  return false;
}

String IniReader::IniGetString(const char* key, const String& def) {
  char value[256];
  if (!IniFindKey(key, value)) return def;
  String text;
  text.SetCString(value, -1, STRINGENCODING::UTF8);
  return text;
}

Bool IniSplitLine(const char* line, char key[256], char value[256]) {
  key[0] = 0;
  value[0] = 0;
  if (line == nullptr || line[0] == 0) return false;
  const size_t size = strnlen(line, 255);
  const char* equals = static_cast<const char*>(std::memchr(line, '=', size));
  if (equals == nullptr) return false;
  size_t keyEnd = static_cast<size_t>(equals - line);
  while (keyEnd > 0 && line[keyEnd - 1] == ' ') --keyEnd;
  size_t keyStart = 0;
  while (keyStart < keyEnd && line[keyStart] == ' ') ++keyStart;
  std::memcpy(key, line + keyStart, keyEnd - keyStart);
  key[keyEnd - keyStart] = 0;
  const size_t valueStart = static_cast<size_t>(equals - line) + 1;
  std::memcpy(value, line + valueStart, size - valueStart);
  value[size - valueStart] = 0;
  TrimSpaces(value);
  return true;
}

void TrimSpaces(char text[256]) {
  size_t end = strnlen(text, 255);
  while (end > 0 && text[end - 1] == ' ') --end;
  size_t start = 0;
  while (start < end && text[start] == ' ') ++start;
  std::memmove(text, text + start, end - start);
  text[end - start] = 0;
}

Bool IsReadableVersion(const String& version) {
  // Digits, optionally a point and more digits: nothing else ("2.", "1e2", "2.70 beta") is one.
  const std::string text = version.GetUtf8();
  size_t at = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == 0) return false;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == fraction) return false;
  }
  if (at != text.size()) return false;
  Bool error = true;
  const Float value = version.ToFloat(&error);
  return !error && std::isfinite(value) && value >= 0.0;
}

Int32 VersionNumber(const String& version) {
  const Float scaled = version.ToFloat() * 100.0 + 0.0001;
  if (!std::isfinite(scaled)) return 0;
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Int32>(scaled);
}

// ------------------------------------------------------------------------------------------------
// The download

size_t WriteToFileCallback(void* data, size_t size, size_t count, void* target) {
  DownloadTarget* out = static_cast<DownloadTarget*>(target);
  if (out == nullptr || out->file == nullptr || size == 0) return 0;
  if (count > static_cast<size_t>(kVersionCheckMaxFileSize) / size ||
      out->written + static_cast<Int64>(size * count) > kVersionCheckMaxFileSize)
    return 0;  // far too long for a version file: the transfer fails
  errno = 0;
  const size_t written = std::fwrite(data, size, count, out->file);
  out->written += static_cast<Int64>(written * size);
  if (written != count && out->error == 0) out->error = errno != 0 ? errno : EIO;
  return written;
}

void SetDownloadLimits(const DownloadLimits& limits) {
  g_downloadLimits = limits;
}

DownloadLimits GetDownloadLimits() {
  return g_downloadLimits;
}

Int32 DownloadToFile(const char* localPath, const char* address) {
  if (localPath == nullptr || address == nullptr) return 0;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 0;
  // Made new ("x"): a name that is taken is never written through.
  FILE* file = OpenFileUtf8(localPath, "wbx");
  if (file == nullptr) {
    SayVersionFileUnwritten(localPath, errno);
    curl_easy_cleanup(curl);
    return 0;
  }
  DownloadTarget target{file, 0, 0};
  curl_easy_setopt(curl, CURLOPT_URL, address);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFileCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  // An error page of the server is a failed download, not a version file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // A server that does not connect, stays silent or trickles ends the download.
  const DownloadLimits limits = g_downloadLimits;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytes));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));
  // The server's certificate is verified with the configured authorities, when there are any.
  const std::string caFile = UpdateCaFile().GetUtf8();
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  const CURLcode result = curl_easy_perform(curl);
  // Only a 2xx answer of a web server is the version file; a redirect is not followed.
  long status = 0;
  const char* scheme = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
  const Bool web = scheme != nullptr && StartsWithNoCase(scheme, "http");
  curl_easy_cleanup(curl);
  // The buffered rest reaches the disk at the close, which can fail as a write does.
  errno = 0;
  if (std::fclose(file) != 0 && target.error == 0) target.error = errno != 0 ? errno : EIO;
  if (result != CURLE_OK)
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(result));
  if (target.error != 0) {
    SayVersionFileUnwritten(localPath, target.error);
    return 0;
  }
  if (result != CURLE_OK) return 0;
  if (web && (status < 200 || status > 299)) {
    std::fprintf(stderr, "Vorpa update check: the server answered %ld, not the version file\n",
                 status);
    return 0;
  }
  return 1;
}

// ------------------------------------------------------------------------------------------------
// The check

Int32 CheckNetworkVersion(VersionCheck& check) {
  if (GeFExist(check.localFile)) GeFKill(check.localFile);
  const std::string localPath = check.localFile.GetUtf8();
  // Version files of checks that were killed go before this one downloads beside them.
  RemoveStaleTemporaries(check.localFile.GetDirectory().GetUtf8());
  if (DownloadToFile(localPath.c_str(), check.address) == 0) return kVersionCheckFailed;

  IniReader reader(check.localFile);
  if (reader.error != 0) {
    reader.IniClose();
    return kVersionCheckFailed;
  }
  const String unknown(kUnknown);
  check.version = reader.IniGetString("version", unknown);
  const Bool versionCut = reader.valueCut;
  check.name = reader.IniGetString("name", unknown);
  check.date = reader.IniGetString("date", unknown);
  check.download = reader.IniGetString("download", unknown);
  reader.IniClose();
  // A file without a readable version (an HTML page, an empty value, no version line) tells
  // nothing about the offered version: the check failed.
  if (versionCut || !IsReadableVersion(check.version)) {
    std::fprintf(stderr, "Vorpa update check: the version file holds no readable version\n");
    return kVersionCheckFailed;
  }

  // The module's own version is read from its text the same way as the offered one.
  const Int32 own = VersionNumber(String(VORPA_VERSION_TEXT));
  const Int32 offered = VersionNumber(check.version);
  Int32 outcome;
  if (offered == own) {
    ConsolePrint("Network Version: You already have the newest version");
    outcome = kVersionCheckCurrent;
  } else if (offered > own) {
    ConsolePrint("Network Version: You are running an OLD version, Updating...");
    outcome = kVersionCheckNewer;
  } else {
    ConsolePrint("Network Version: Bigger! Interesting");
    outcome = kVersionCheckOlder;
  }
  return outcome;
}

Bool RunVersionCheck(VersionCheck& check) {
  SetMousePointer(MOUSE_BUSY);
  const Int32 outcome = CheckNetworkVersion(check);
  SetMousePointer(MOUSE_NORMAL);
  switch (outcome) {
    case kVersionCheckFailed: ErrorDialog(GeLoadString(IDS_UPDATE_FAILED)); return true;
    case kVersionCheckCurrent:
    case kVersionCheckOlder: InfoDialog(GeLoadString(IDS_UPDATE_CURRENT)); return true;
    default: break;
  }
  const std::unique_ptr<UpdateDialog> dialog(NewObjClear<UpdateDialog>(check));
  if (dialog == nullptr) return false;
  return dialog->Open(-1, -1);
}

// ------------------------------------------------------------------------------------------------
// UpdateDialog

UpdateDialog::UpdateDialog(VersionCheck& versionCheck) : check(versionCheck) {}

UpdateDialog::~UpdateDialog() = default;

Bool UpdateDialog::CreateLayout() {
  return GuardHostCall(false, [&]() -> Bool {
    const Bool loaded = LoadDialogResource(DLG_VORPA_UPDATE, nullptr, 0);
    logoArea.SetImage(String("Vorpa_logo.tif"));
    AttachUserArea(logoArea, IDC_UPDATE_LOGO, USERAREAFLAGS::COREMESSAGE);
    return loaded;
  });
}

Bool UpdateDialog::InitValues() {
  return GuardHostCall(false, [&]() -> Bool {
    SetString(IDC_UPDATE_INSTALLED, String(VORPA_VERSION_TEXT));
    const String server = UpdateServerAddress();
    SetLinkGadget(this, IDC_UPDATE_CHANGELOG, server, server + kChangeLogPath);
    SetString(IDC_UPDATE_OFFERED, check.version);
    SetString(IDC_UPDATE_DATE, check.date);
    return true;
  });
}

Bool UpdateDialog::Command(Int32 id, const BaseContainer& msg) {
  return GuardHostCall(false, [&]() -> Bool {
    (void)msg;
    if (id == IDC_UPDATE_LATER) {
      Close(false);
    } else if (id == IDC_UPDATE_DOWNLOAD) {
      if (IsOpenableDownloadAddress(check.download)) {
        GeOpenHTML(check.download);
        Close(true);
      } else {
        // Not an address to open: the user is told and can still close the dialog with Later.
        ErrorDialog(GeLoadString(IDS_UPDATE_DOWNLOAD_REFUSED));
      }
    }
    return true;
  });
}

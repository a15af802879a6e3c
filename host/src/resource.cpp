// Module resources (string tables) and bitmaps.
#include <tiffio.h>

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "runtime_internal.h"

// Loaded strings keyed by id, with optional names in both directions; the folder is the module's
// "res" folder the table was read from.
struct GeResource::Table {
  Filename folder;
  std::unordered_map<Int32, String> strings;
  std::unordered_map<Int32, String> names;
  std::unordered_map<std::string, Int32> ids;
};

namespace {
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[i + 1];
      if (c == 'n') {
        out.push_back('\n');
        ++i;
        continue;
      }
      if (c == 't') {
        out.push_back('\t');
        ++i;
        continue;
      }
      if (c == '\\') {
        out.push_back('\\');
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}
}  // namespace

GeResource::~GeResource() {
  Free();
}

// Reads res/strings.tsv as id, tab, name, tab, text per line; a line without two tabs or with a
// non-numeric id is skipped. A later line with the same id overwrites the earlier text, and a name
// reused by a later id points to that id.
Bool GeResource::Init(const Filename& moduleFolder) {
  // Freed first, so a failed load leaves no table and every lookup answers empty or NOTOK.
  Free();
  if (moduleFolder.IsEmpty()) return false;
  const Filename folder = moduleFolder + "res";
  std::ifstream in((folder + "strings.tsv").GetUtf8(), std::ios::binary);
  if (!in) return false;
  auto* table = new Table();
  table->folder = folder;
  std::string line;
  while (std::getline(in, line)) {
    // Files saved with CRLF endings keep a stray carriage return after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos) continue;
    const size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    const String idText(line.substr(0, t1));
    Bool error = false;
    const Int32 id = idText.ToInt32(&error);
    if (error) continue;
    const std::string name = line.substr(t1 + 1, t2 - t1 - 1);
    table->strings[id] = String(Unescape(line.substr(t2 + 1)));
    // A name of "-" means the string has no name and stays out of both name maps.
    if (!name.empty() && name != "-") {
      table->names[id] = String(name);
      table->ids[name] = id;
    }
  }
  m_table = table;
  return true;
}

void GeResource::Free() {
  delete m_table;
  m_table = nullptr;
}

Filename GeResource::GetResourceFolder() const {
  return m_table ? m_table->folder : Filename();
}

String GeResource::LoadString(Int32 id) const {
  if (!m_table) return String();
  // An injected MissingString fault keyed by the id in decimal makes the lookup behave as if the
  // id were absent.
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::MissingString, std::to_string(id)))
    return String();
  auto it = m_table->strings.find(id);
  return it == m_table->strings.end() ? String() : it->second;
}

String GeResource::GetStringName(Int32 id) const {
  if (!m_table) return String();
  auto it = m_table->names.find(id);
  return it == m_table->names.end() ? String() : it->second;
}

Int32 GeResource::GetStringId(const String& name) const {
  if (!m_table) return NOTOK;
  auto it = m_table->ids.find(name.GetUtf8());
  return it == m_table->ids.end() ? NOTOK : it->second;
}

// ------------------------------------------------------------------------------------------------
// BaseBitmap

BaseBitmap* BaseBitmap::Alloc() {
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::AllocBitmap, std::string()))
    return nullptr;
  return new BaseBitmap();
}

void BaseBitmap::Free(BaseBitmap*& bmp) {
  delete bmp;
  bmp = nullptr;
}

namespace {
void SilentTiffHandler(const char*, const char*, va_list) {}
}  // namespace

// Decodes any TIFF that libtiff can read into 8-bit RGBA rows, top row first; frame is ignored and
// isMovie is always false. Size and pixels are cleared before any check, so a failed load leaves
// an empty bitmap.
IMAGERESULT BaseBitmap::Init(const Filename& name, Int32 frame, Bool* isMovie) {
  (void)frame;
  if (isMovie) *isMovie = false;
  m_w = m_h = 0;
  m_rgba.clear();
  m_source = Filename();
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::MissingImage,
                                      name.GetFileString().GetUtf8()))
    return IMAGERESULT::NOTEXISTING;
  if (!GeFExist(name)) return IMAGERESULT::NOTEXISTING;
  // The handlers are process-wide in libtiff, so messages from every later TIFF call are silenced
  // too.
  TIFFSetErrorHandler(SilentTiffHandler);
  TIFFSetWarningHandler(SilentTiffHandler);
  TIFF* tif = TIFFOpen(name.GetUtf8().c_str(), "r");
  if (!tif) return IMAGERESULT::WRONGTYPE;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // Sides are capped at 16384, which keeps w*h*4 within 1 GiB.
  if (w == 0 || h == 0 || w > 16384 || h > 16384) {
    TIFFClose(tif);
    return IMAGERESULT::FILESTRUCTURE;
  }
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    TIFFClose(tif);
    return IMAGERESULT::FILESTRUCTURE;
  }
  TIFFClose(tif);
  m_w = static_cast<Int32>(w);
  m_h = static_cast<Int32>(h);
  m_rgba.resize(raster.size() * 4);
  // TIFFGet* take the bytes out of libtiff's packed pixel; m_rgba holds four bytes per pixel in R,
  // G, B, A order.
  for (size_t i = 0; i < raster.size(); ++i) {
    m_rgba[i * 4 + 0] = static_cast<UChar>(TIFFGetR(raster[i]));
    m_rgba[i * 4 + 1] = static_cast<UChar>(TIFFGetG(raster[i]));
    m_rgba[i * 4 + 2] = static_cast<UChar>(TIFFGetB(raster[i]));
    m_rgba[i * 4 + 3] = static_cast<UChar>(TIFFGetA(raster[i]));
  }
  m_source = name;
  return IMAGERESULT::OK;
}

IMAGERESULT BaseBitmap::Init(Int32 w, Int32 h, Int32 depth) {
  (void)depth;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return IMAGERESULT::PARAM_ERROR;
  m_w = w;
  m_h = h;
  m_rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  m_source = Filename();
  return IMAGERESULT::OK;
}

Bool BaseBitmap::GetPixel(Int32 x, Int32 y, UChar* r, UChar* g, UChar* b, UChar* a) const {
  if (x < 0 || y < 0 || x >= m_w || y >= m_h) return false;
  // Row-major with four bytes per pixel: pixel (2, 1) in a bitmap 10 wide starts at (1*10+2)*4 =
  // 48.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)) * 4;
  if (r) *r = m_rgba[i];
  if (g) *g = m_rgba[i + 1];
  if (b) *b = m_rgba[i + 2];
  if (a) *a = m_rgba[i + 3];
  return true;
}

Bool BaseBitmap::SetPixel(Int32 x, Int32 y, UChar r, UChar g, UChar b, UChar a) {
  if (x < 0 || y < 0 || x >= m_w || y >= m_h) return false;
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)) * 4;
  m_rgba[i] = r;
  m_rgba[i + 1] = g;
  m_rgba[i + 2] = b;
  m_rgba[i + 3] = a;
  return true;
}

BaseBitmap* BaseBitmap::GetClone() const {
  auto* c = new BaseBitmap();
  c->m_w = m_w;
  c->m_h = m_h;
  c->m_rgba = m_rgba;
  c->m_source = m_source;
  return c;
}

// The rectangle is clipped to the bitmap: in a 100x50 bitmap, GetPart(-10, 40, 30, 20) gives x0=0,
// y0=40, x1=20, y1=50, a 20x10 copy. No overlap gives nullptr; the caller owns the result.
BaseBitmap* BaseBitmap::GetPart(Int32 x, Int32 y, Int32 w, Int32 h) const {
  const Int32 x0 = std::max<Int32>(0, x), y0 = std::max<Int32>(0, y);
  const Int32 x1 = std::min<Int32>(m_w, x + w), y1 = std::min<Int32>(m_h, y + h);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  auto* c = new BaseBitmap();
  c->Init(x1 - x0, y1 - y0);
  c->m_source = m_source;
  for (Int32 yy = y0; yy < y1; ++yy)
    for (Int32 xx = x0; xx < x1; ++xx) {
      UChar r, g, b, a;
      GetPixel(xx, yy, &r, &g, &b, &a);
      c->SetPixel(xx - x0, yy - y0, r, g, b, a);
    }
  return c;
}

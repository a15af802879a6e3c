// Writes every image the module loads from its resource folder as an RGBA TIFF file.
//
//   vorpa_make_images <folder>
//
// The pictures are simple drawings: recognisable icons, a logo and a product-name banner.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One pixel, 8 bits per channel, with straight rather than premultiplied alpha, matching the
// unassociated alpha that Write declares.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// Fully transparent: the background of every picture but the logo, and the colour UpdateCircle
// uses to erase.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{20, 20, 20, 255};
constexpr Rgba kOrange{236, 122, 28, 255};
constexpr Rgba kBlue{52, 110, 200, 255};
constexpr Rgba kGreen{60, 160, 80, 255};
constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kYellow{245, 200, 40, 255};
constexpr Rgba kGrey{120, 120, 120, 255};
constexpr Rgba kDark{45, 45, 55, 255};

// A row-major RGBA buffer. Every drawing call writes through Set, which drops pixels that fall off
// the canvas, so shapes may extend past the edges. Later calls overwrite earlier ones, so the
// drawing order of each picture decides what shows.
class Canvas {
 public:
  // The size is computed in size_t, and every pixel starts as fill.
  Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}

  int Width() const { return w_; }
  int Height() const { return h_; }

  // The index is row times width plus column: on a 32-wide canvas, (3, 2) is element 67.
  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }

  // Rect(2, 7, 9, 14) fills 8 by 8 pixels; a reversed corner pair fills nothing.
  void Rect(int x0, int y0, int x1, int y1, Rgba c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }

  // Draws four bands of thickness t inside the rectangle's edges, overlapping at the corners.
  // Frame(0, 0, 49, 49, 2) paints rows and columns 0, 1, 48 and 49.
  void Frame(int x0, int y0, int x1, int y1, int t, Rgba c) {
    Rect(x0, y0, x1, y0 + t - 1, c);
    Rect(x0, y1 - t + 1, x1, y1, c);
    Rect(x0, y0, x0 + t - 1, y1, c);
    Rect(x1 - t + 1, y0, x1, y1, c);
  }

  // Fills every pixel whose centre lies within width / 2 of the segment, which gives round ends.
  // The scanned box is padded by the full width. Line(10, 5, 10, 26, 3) covers the columns whose
  // centres are within 1.5 of x = 10, that is 8 to 11.
  void Line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    int minx = static_cast<int>(std::floor(std::fmin(x0, x1) - width));
    int maxx = static_cast<int>(std::ceil(std::fmax(x0, x1) + width));
    int miny = static_cast<int>(std::floor(std::fmin(y0, y1) - width));
    int maxy = static_cast<int>(std::ceil(std::fmax(y0, y1) + width));
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = miny; y <= maxy; ++y)
      for (int x = minx; x <= maxx; ++x) {
        double px = x + 0.5, py = y + 0.5;
        // Projects the pixel centre onto the segment; a zero-length segment uses t = 0 and draws a
        // disc around its start.
        double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
        // Clamping to the segment's ends is what makes the caps round.
        t = std::fmax(0.0, std::fmin(1.0, t));
        double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
        if (ex * ex + ey * ey <= width * width / 4.0) Set(x, y, c);
      }
  }

  // Scans the whole canvas; Disc(10, 16, 2.0, ...) lights the centres within 2 of (10, 16).
  void Disc(double cx, double cy, double r, Rgba c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
        if (ex * ex + ey * ey <= r * r) Set(x, y, c);
      }
  }

  // Lights centres whose distance from the centre is within width / 2 of r: Ring(16, 16, 10, 4)
  // covers distances 8 to 12.
  void Ring(double cx, double cy, double r, double width, Rgba c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
        double d = std::sqrt(ex * ex + ey * ey);
        if (std::fabs(d - r) <= width / 2.0) Set(x, y, c);
      }
  }

  // Filled triangle by the sign test of its three edges.
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgba c) {
    auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
      return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double px = x + 0.5, py = y + 0.5;
        double e0 = edge(ax, ay, bx, by, px, py);
        double e1 = edge(bx, by, cx, cy, px, py);
        double e2 = edge(cx, cy, ax, ay, px, py);
        // Accepting either all-nonnegative or all-nonpositive makes the winding order irrelevant;
        // centres lying exactly on an edge count as inside.
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Set(x, y, c);
      }
  }

  // Text in a 5 x 7 pixel font, each font pixel drawn as a scale x scale block.
  void Text(int x, int y, const std::string& text, int scale, Rgba c);

  // Writes a baseline little-endian TIFF: one uncompressed strip of 8-bit RGBA, unassociated alpha.
  bool Write(const std::string& path) const {
    // TIFF field types: a SHORT is 2 bytes and a LONG is 4.
    enum : std::uint16_t { kShort = 3, kLong = 4 };
    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    constexpr std::uint32_t kIfdOffset = 8;
    constexpr std::uint32_t kEntryCount = 12;
    // The header takes 8 bytes, then come the entry count (2), twelve entries of 12 bytes and the
    // 4-byte next-directory offset: 8 + 2 + 144 + 4 = 158. The four bits-per-sample shorts go
    // there, and the pixels follow at 158 + 8 = 166.
    constexpr std::uint32_t kBitsOffset = kIfdOffset + 2 + kEntryCount * 12 + 4;
    constexpr std::uint32_t kPixelOffset = kBitsOffset + 4 * 2;
    const std::uint32_t w = static_cast<std::uint32_t>(w_), h = static_cast<std::uint32_t>(h_);
    // Entries are in ascending tag order, as TIFF requires. Bits per sample has four values, too
    // many for the value field, so its field holds kBitsOffset instead.
    const Entry entries[kEntryCount] = {
        {256, kLong, 1, w},             // image width
        {257, kLong, 1, h},             // image length
        {258, kShort, 4, kBitsOffset},  // bits per sample, 8 for each of the four
        {259, kShort, 1, 1},            // no compression
        {262, kShort, 1, 2},            // RGB
        {273, kLong, 1, kPixelOffset},  // the one strip's offset
        {274, kShort, 1, 1},            // top left origin
        {277, kShort, 1, 4},            // samples per pixel
        {278, kLong, 1, h},             // rows per strip
        {279, kLong, 1, w * h * 4},     // the one strip's byte count
        {284, kShort, 1, 1},            // contiguous samples
        {338, kShort, 1, 2},            // the extra sample is unassociated alpha
    };
    std::vector<std::uint8_t> out;
    // Little-endian writers: put16 turns 42 into bytes 0x2A, 0x00, and put32 writes its low half
    // first.
    auto put16 = [&out](std::uint32_t v) {
      out.push_back(static_cast<std::uint8_t>(v & 0xff));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    };
    auto put32 = [&put16](std::uint32_t v) {
      put16(v & 0xffff);
      put16(v >> 16);
    };
    // II marks the file as little-endian, matching put16 and put32.
    out.push_back('I');
    out.push_back('I');
    put16(42);
    put32(kIfdOffset);
    put16(kEntryCount);
    for (const Entry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      // A single short lies in the low half of the value field.
      if (e.type == kShort && e.count == 1) {
        put16(e.value);
        put16(0);
      } else {
        put32(e.value);
      }
    }
    put32(0);  // no further image
    // These bytes must land at kBitsOffset, so nothing may be written between the directory and
    // here.
    for (int i = 0; i < 4; ++i) put16(8);
    // Rows run top to bottom, four bytes per pixel, w * h * 4 bytes in all as entry 279 states:
    // 10000 for the 50 by 50 logo.
    for (const Rgba& p : px_) {
      out.push_back(p.r);
      out.push_back(p.g);
      out.push_back(p.b);
      out.push_back(p.a);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose runs even when the write fell short, and both must succeed for Write to return true.
    ok = std::fclose(file) == 0 && ok;
    return ok;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// Seven rows of five characters each; '#' marks a lit pixel.
struct Glyph {
  char ch;
  const char* rows[7];
};

// Only the letters the pictures use.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
};

// A character missing from kFont draws nothing but still advances the pen by six cells, five for
// the glyph and one for the gap. VORPA at scale 4 puts letters 24 pixels apart, each 20 wide and
// 28 tall, ending at x = 119, before IMPORTER at 128.
void Canvas::Text(int x, int y, const std::string& text, int scale, Rgba c) {
  int pen = x;
  for (char ch : text) {
    for (const Glyph& g : kFont) {
      if (g.ch != ch) continue;
      for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 5; ++gx)
          if (g.rows[gy][gx] == '#')
            Rect(pen + gx * scale, y + gy * scale, pen + gx * scale + scale - 1,
                 y + gy * scale + scale - 1, c);
    }
    pen += 6 * scale;
  }
}

// Two 16 x 16 icons side by side: a group (stacked boxes) and a single element (one box).
Canvas TypeIcons() {
  // The second box is drawn after the first and covers its top right corner; the single box sits
  // in the right-hand 16-pixel cell.
  Canvas c(32, 16, kClear);
  c.Rect(2, 7, 9, 14, kBlue);
  c.Frame(2, 7, 9, 14, 1, kDark);
  c.Rect(6, 2, 13, 9, kBlue);
  c.Frame(6, 2, 13, 9, 1, kDark);
  c.Rect(19, 3, 28, 12, kGreen);
  c.Frame(19, 3, 28, 12, 1, kDark);
  return c;
}

Canvas Logo() {
  // Two 7-pixel white strokes from the top corners meet at (25, 40) inside a 2-pixel dark frame.
  Canvas c(50, 50, kOrange);
  c.Frame(0, 0, 49, 49, 2, kDark);
  c.Line(11, 10, 25, 40, 7, kWhite);
  c.Line(39, 10, 25, 40, 7, kWhite);
  return c;
}

Canvas Name() {
  Canvas c(200, 40, kClear);
  c.Text(4, 6, "VORPA", 4, kOrange);
  // The small caption at scale 1 spans x 128 to 174, and the orange bar under it, on rows 24 and
  // 25, reaches 175.
  c.Text(128, 13, "IMPORTER", 1, kDark);
  c.Rect(128, 24, 175, 25, kOrange);
  return c;
}

Canvas Warning() {
  Canvas c(48, 48, kClear);
  // The yellow triangle lies inside the black one, leaving a black border; the "!" at scale 3
  // lights only its middle column, x 23 to 25.
  c.Triangle(24, 3, 45, 44, 3, 44, kBlack);
  c.Triangle(24, 8, 41, 41, 7, 41, kYellow);
  c.Text(17, 17, "!", 3, kBlack);
  return c;
}

Canvas Tag() {
  Canvas c(32, 32, kClear);
  // The triangle's point is at the left, and its base joins the rectangle's left edge at x = 11;
  // the white disc is drawn over that join.
  c.Triangle(4, 16, 11, 6, 11, 26, kOrange);
  c.Rect(11, 6, 28, 26, kOrange);
  c.Disc(10, 16, 2.0, kWhite);
  c.Text(15, 9, "V", 2, kWhite);
  return c;
}

// Shared by Sort and NoSort so both show the same arrows; NoSort then draws its red slash over
// them.
void SortArrows(Canvas& c) {
  c.Line(10, 5, 10, 26, 3, kBlue);
  c.Triangle(4, 10, 16, 10, 10, 3, kBlue);
  c.Line(22, 5, 22, 26, 3, kBlue);
  c.Triangle(16, 21, 28, 21, 22, 28, kBlue);
}

Canvas Sort() {
  Canvas c(32, 32, kClear);
  SortArrows(c);
  return c;
}

Canvas NoSort() {
  Canvas c(32, 32, kClear);
  SortArrows(c);
  c.Line(4, 4, 28, 28, 4, kRed);
  return c;
}

// The ring is drawn first, then its top-right quarter is overwritten with transparent pixels to
// open it. Only then comes the arrowhead, which reaches into that quarter and would otherwise be
// erased.
void UpdateCircle(Canvas& c) {
  c.Ring(16, 16, 10, 4, kGreen);
  c.Rect(16, 0, 31, 15, kClear);  // open the circle at the top right
  c.Triangle(12, 2, 12, 12, 20, 6, kGreen);
}

Canvas NoUpdate() {
  Canvas c(32, 32, kClear);
  UpdateCircle(c);
  c.Line(4, 4, 28, 28, 4, kRed);
  return c;
}

Canvas Update() {
  Canvas c(32, 32, kClear);
  c.Line(16, 3, 16, 20, 6, kGreen);
  c.Triangle(6, 16, 26, 16, 16, 27, kGreen);
  c.Rect(5, 28, 26, 30, kDark);
  return c;
}

Canvas Window() {
  Canvas c(32, 32, kClear);
  c.Rect(3, 5, 28, 27, kWhite);
  c.Rect(3, 5, 28, 10, kBlue);
  c.Frame(3, 5, 28, 27, 1, kDark);
  c.Rect(8, 14, 23, 15, kGrey);
  c.Rect(8, 19, 19, 20, kGrey);
  return c;
}

Canvas DeleteNull() {
  Canvas c(32, 32, kClear);
  c.Ring(16, 16, 9, 2, kGrey);
  c.Line(16, 4, 16, 28, 2, kGrey);
  c.Line(4, 16, 28, 16, 2, kGrey);
  c.Line(6, 6, 26, 26, 4, kRed);
  c.Line(26, 6, 6, 26, 4, kRed);
  return c;
}

}  // namespace

// Returns 2 on a wrong argument count, 1 at the first image that cannot be written (leaving the
// later ones unwritten), and 0 when all are written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // Every picture is drawn before the first file is written.
  struct Item {
    const char* name;
    Canvas image;
  } items[] = {
      {"Vorpa_type.tif", TypeIcons()},    {"Vorpa_logo.tif", Logo()},
      {"Vorpa_name.tif", Name()},         {"Vorpa_warning.tif", Warning()},
      {"Vorpa_tag.tif", Tag()},           {"Vorpa_nosort.tif", NoSort()},
      {"Vorpa_noupdate.tif", NoUpdate()}, {"Vorpa_window.tif", Window()},
      {"Vorpa_sort.tif", Sort()},         {"Vorpa_delnull.tif", DeleteNull()},
      {"Vorpa_update.tif", Update()},
  };
  for (const Item& item : items) {
    const std::string path = folder + "/" + item.name;
    if (!item.image.Write(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// Writes every image the module loads from its resource folder as an RGBA TIFF file.
//
//   vorpa_make_images <folder>
//
// The pictures are simple drawings: recognisable icons, a logo and a product-name banner.
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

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

class Canvas {
 public:
  Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}

  int Width() const { return w_; }
  int Height() const { return h_; }

  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }

  void Rect(int x0, int y0, int x1, int y1, Rgba c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }

  void Frame(int x0, int y0, int x1, int y1, int t, Rgba c) {
    Rect(x0, y0, x1, y0 + t - 1, c);
    Rect(x0, y1 - t + 1, x1, y1, c);
    Rect(x0, y0, x0 + t - 1, y1, c);
    Rect(x1 - t + 1, y0, x1, y1, c);
  }

  void Line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    int minx = static_cast<int>(std::floor(std::fmin(x0, x1) - width));
    int maxx = static_cast<int>(std::ceil(std::fmax(x0, x1) + width));
    int miny = static_cast<int>(std::floor(std::fmin(y0, y1) - width));
    int maxy = static_cast<int>(std::ceil(std::fmax(y0, y1) + width));
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = miny; y <= maxy; ++y)
      for (int x = minx; x <= maxx; ++x) {
        double px = x + 0.5, py = y + 0.5;
        double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
        t = std::fmax(0.0, std::fmin(1.0, t));
        double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
        if (ex * ex + ey * ey <= width * width / 4.0) Set(x, y, c);
      }
  }

  void Disc(double cx, double cy, double r, Rgba c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
        if (ex * ex + ey * ey <= r * r) Set(x, y, c);
      }
  }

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
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Set(x, y, c);
      }
  }

  // Text in a 5 x 7 pixel font, each font pixel drawn as a scale x scale block.
  void Text(int x, int y, const std::string& text, int scale, Rgba c);

  bool Write(const std::string& path) const {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w_));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h_));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(h_));
    std::vector<std::uint8_t> row(static_cast<size_t>(w_) * 4);
    bool ok = true;
    for (int y = 0; y < h_ && ok; ++y) {
      for (int x = 0; x < w_; ++x) {
        const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
        row[x * 4 + 0] = p.r;
        row[x * 4 + 1] = p.g;
        row[x * 4 + 2] = p.b;
        row[x * 4 + 3] = p.a;
      }
      ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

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
  Canvas c(50, 50, kOrange);
  c.Frame(0, 0, 49, 49, 2, kDark);
  c.Line(11, 10, 25, 40, 7, kWhite);
  c.Line(39, 10, 25, 40, 7, kWhite);
  return c;
}

Canvas Name() {
  Canvas c(200, 40, kClear);
  c.Text(4, 6, "VORPA", 4, kOrange);
  c.Text(128, 13, "IMPORTER", 1, kDark);
  c.Rect(128, 24, 175, 25, kOrange);
  return c;
}

Canvas Warning() {
  Canvas c(48, 48, kClear);
  c.Triangle(24, 3, 45, 44, 3, 44, kBlack);
  c.Triangle(24, 8, 41, 41, 7, 41, kYellow);
  c.Text(17, 17, "!", 3, kBlack);
  return c;
}

Canvas Tag() {
  Canvas c(32, 32, kClear);
  c.Triangle(4, 16, 11, 6, 11, 26, kOrange);
  c.Rect(11, 6, 28, 26, kOrange);
  c.Disc(10, 16, 2.0, kWhite);
  c.Text(15, 9, "V", 2, kWhite);
  return c;
}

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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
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

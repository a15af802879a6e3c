// Helpers of the settings, tag and dialog tests: the module started in a host session, a scene
// header as the options dialog sees it, settings that differ from the defaults in every stored
// field, and a small TIFF writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "c4d.h"
#include "frame_test_support.h"
#include "host_gui.h"
#include "host_runtime.h"

#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"

namespace dialog_test {

namespace fs = std::filesystem;

// Writes an uncompressed 8-bit grey TIFF of w x h pixels.
inline void WriteGreyTiff(const fs::path& path, uint32_t w, uint32_t h) {
  std::vector<uint8_t> bytes;
  auto u16 = [&](uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t entries = 9;
  const uint32_t pixels = 8 + 2 + entries * 12 + 4;
  u16(0x4949);  // "II": little-endian
  u16(42);
  u32(8);
  u16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 4, w);       // width
  entry(257, 4, h);       // height
  entry(258, 3, 8);       // bits per sample
  entry(259, 3, 1);       // no compression
  entry(262, 3, 1);       // black is zero
  entry(273, 4, pixels);  // strip offset
  entry(277, 3, 1);       // samples per pixel
  entry(278, 4, h);       // rows per strip
  entry(279, 4, w * h);   // strip bytes
  u32(0);
  bytes.resize(bytes.size() + static_cast<size_t>(w) * h, 128);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The module started in a host session (tags registered, resources loaded).
class StartedModule {
 public:
  StartedModule() { EXPECT_TRUE(m_host.Start()); }
  frame_test::ModuleFolder& Module() { return m_host.Module(); }
  void InstallManual() {
    fs::copy_file(fs::path(VORPA_SOURCE_DIR) / "manual" / "ArchiCAD-C4D_Manual.htm",
                  Module().Folder() / "ArchiCAD-C4D_Manual.htm",
                  fs::copy_options::overwrite_existing);
  }
  // Runs f as a call from the host into the module (so GeGetPluginPath is the module's folder).
  template <class F>
  void InModule(F f) {
    vorpa::host::ScopedModuleCall call(0);
    f();
  }

 private:
  frame_test::HostWithModule m_host;
};

// What the dialog reads from a loader whose header was read.
struct Header {
  Int32 version = kSceneVersion250;
  const char* versionText = "2.50";
  const char* project = "Project A";
  Int32 headerValue = 4711;
  Int32 fileUnit = 1;
  Float64 unitFactor = 1.0;
  Int32 points = 8, polygons = 4, elements = 3, cameras = 2, lights = 1;
};

inline void ApplyHeader(Loader& loader, const Header& h) {
  loader.version = h.version;
  loader.versionText = String(h.versionText);
  loader.headerText2 = String(h.project);
  loader.headerValue = h.headerValue;
  loader.fileUnit = h.fileUnit;
  loader.unitFactor = h.unitFactor;
  loader.sectionCounts[SECTION_POINT] = h.points;
  loader.sectionCounts[SECTION_POLYGON] = h.polygons;
  loader.sectionCounts[SECTION_ELEMENT] = h.elements;
  loader.sectionCounts[SECTION_CAMERA] = h.cameras;
  loader.sectionCounts[SECTION_LIGHT] = h.lights;
}

// Sets every stored field to a value other than its default (Int32 fields to a valid index).
inline void MakeDifferent(ImportSettings& s) {
  Int32 count = 0;
  const SettingField* fields = SettingFields(&count);
  for (Int32 i = 0; i < count; ++i) {
    const SettingField& f = fields[i];
    switch (f.type) {
      case SettingType::Bool: s.*f.boolField = f.number == 0.0; break;
      case SettingType::Int32: s.*f.intField = static_cast<Int32>(f.number) == 1 ? 3 : 1; break;
      case SettingType::Float: s.*f.floatField = f.number + 0.25 + i * 0.001; break;
      case SettingType::String: s.*f.stringField = String("_x_"); break;
      case SettingType::Filename: s.*f.fileField = Filename("textures/out"); break;
    }
  }
}

// Names of the stored fields whose values differ between a and b (restricted to the fields that
// the predicate accepts).
template <class Pred>
std::vector<std::string> DifferentFields(const ImportSettings& a, const ImportSettings& b,
                                         Pred accept) {
  std::vector<std::string> out;
  Int32 count = 0;
  const SettingField* fields = SettingFields(&count);
  for (Int32 i = 0; i < count; ++i)
    if (accept(fields[i]) && GetSettingValue(a, fields[i]) != GetSettingValue(b, fields[i]))
      out.push_back(fields[i].name);
  return out;
}

inline std::vector<std::string> DifferentFields(const ImportSettings& a, const ImportSettings& b) {
  return DifferentFields(a, b, [](const SettingField&) { return true; });
}

// The preset container of the host, or an empty one.
inline BaseContainer Presets() {
  const BaseContainer* bc = GetWorldPluginData(kPresetContainerId);
  return bc ? *bc : BaseContainer();
}

}  // namespace dialog_test

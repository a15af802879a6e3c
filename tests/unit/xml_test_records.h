// Parameter records for the tests of the parameter maps, built the way the scene reader leaves
// them: zero-filled, the name split at "_" into prefix, group name, short name and an optional
// instance number, the full name joined from the first three, and the host-parameter flag set. The
// parts are kept as written, so a test can also give a record the reader would have upper-cased.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VORPA_import_c4d_XmlParam.h"

namespace vtest {

class XmlRecord {
 public:
  static XmlRecord Number(const std::string& name, double value) {
    XmlRecord r(name, 1);
    r.param_.numberValue = value;
    return r;
  }
  static XmlRecord Text(const std::string& name, const std::string& text) {
    XmlRecord r(name, 2);
    std::strncpy(r.param_.textValue, text.c_str(), sizeof(r.param_.textValue) - 1);
    return r;
  }
  // A table of numbers (value kind 3 unless given).
  static XmlRecord Numbers(const std::string& name, long rows, long columns,
                           const std::vector<double>& values, int kind = 3) {
    XmlRecord r(name, kind);
    r.param_.rows = rows;
    r.param_.columns = columns;
    for (double v : values) {
      ParameterItem item{};
      item.number = v;
      r.items_.push_back(item);
    }
    return r;
  }
  static XmlRecord None(const std::string& name) { return XmlRecord(name, 0); }

  // The record, with its table items attached.
  XmlParam& operator*() {
    param_.items = items_.empty() ? nullptr : items_.data();
    return param_;
  }
  XmlParam* get() { return &**this; }

 private:
  XmlRecord(const std::string& name, int kind) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t cut; (cut = name.find('_', start)) != std::string::npos; start = cut + 1)
      parts.push_back(name.substr(start, cut - start));
    parts.push_back(name.substr(start));
    parts.resize(4);
    Copy(name, param_.name);
    Copy(parts[0], param_.prefix);
    Copy(parts[1], param_.groupName);
    Copy(parts[2], param_.shortName);
    Copy(parts[0] + "_" + parts[1] + "_" + parts[2], param_.fullName);
    param_.shaderInstanceId = std::strtol(parts[3].c_str(), nullptr, 10);
    param_.hostParameter = 1;
    param_.valueKind = kind;
  }
  static void Copy(const std::string& text, char (&field)[64]) {
    std::strncpy(field, text.c_str(), sizeof(field) - 1);
  }

  XmlParam param_{};
  std::vector<ParameterItem> items_;
};

}  // namespace vtest

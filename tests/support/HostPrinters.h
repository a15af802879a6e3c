// How a failed comparison shows the host's values: a String as its text, a Vector as its three
// components, a GeData as its kind and value. The host's types live in the global namespace, where
// gtest finds these by argument-dependent lookup. Include this in every test file that compares
// them, so that all of a test program prints them alike.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "c4d.h"

inline void PrintTo(const String& text, std::ostream* os) {
  *os << ::testing::PrintToString(text.GetUtf8());
}

inline void PrintTo(const Vector& v, std::ostream* os) {
  *os << "Vector(" << ::testing::PrintToString(v.x) << ", " << ::testing::PrintToString(v.y) << ", "
      << ::testing::PrintToString(v.z) << ")";
}

inline void PrintTo(const GeData& data, std::ostream* os) {
  switch (data.GetType()) {
    case DA_NIL: *os << "GeData(nil)"; return;
    case DA_LONG: *os << "GeData(Int32 " << data.GetInt32() << ")"; return;
    case DA_LLONG: *os << "GeData(Int64 " << data.GetInt64() << ")"; return;
    case DA_REAL:
      *os << "GeData(Float " << ::testing::PrintToString(data.GetFloat()) << ")";
      return;
    case DA_VECTOR: *os << "GeData(" << ::testing::PrintToString(data.GetVector()) << ")"; return;
    case DA_STRING:
      *os << "GeData(String " << ::testing::PrintToString(data.GetString()) << ")";
      return;
    case DA_FILENAME:
      *os << "GeData(Filename " << ::testing::PrintToString(data.GetFilename().GetUtf8()) << ")";
      return;
    case DA_CONTAINER: *os << "GeData(container)"; return;
    case DA_ALIASLINK: *os << "GeData(link " << data.GetLinkId() << ")"; return;
    default: *os << "GeData(type " << data.GetType() << ")"; return;
  }
}

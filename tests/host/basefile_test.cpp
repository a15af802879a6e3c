// Binary file behaviour the scene reader depends on: little-endian reads, short reads, error
// overwrite, seeking, reads across the read buffer, injected open/read/write failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_test_util.h"

namespace {

using vorpa::host::Fault;
using vtest::TempFolder;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

struct OpenFile {
  explicit OpenFile(const std::string& path, FILEOPEN mode = FILEOPEN::READ)
      : file(BaseFile::Alloc()) {
    ok = file->Open(Filename(path.c_str()), mode, FILEDIALOG::NONE, BYTEORDER::V_INTEL,
                    FILE_TYPE_C4DC, FILE_CREATOR_C4D1);
  }
  ~OpenFile() { BaseFile::Free(file); }
  BaseFile* operator->() const { return file; }
  BaseFile* file;
  bool ok = false;
};

TEST(BaseFile, LittleEndianReadsAndShortReads) {
  vorpa::host::Session session;
  TempFolder dir;
  const std::string path =
      dir.Write("values.bin", Bytes({0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0xAA, 0xBB}));
  OpenFile f(path);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f->GetLength(), 8);

  Int32 i = 0;
  EXPECT_TRUE(f->ReadInt32(&i));
  EXPECT_EQ(i, 0x12345678);
  Bool b = false;
  EXPECT_TRUE(f->ReadBool(&b));  // one byte
  EXPECT_TRUE(b);
  EXPECT_EQ(f->GetPosition(), 5);
  EXPECT_EQ(f->GetError(), FILEERROR::NONE);

  // Three bytes left: a 4-byte read fails, keeps the value, and sets READ.
  Int32 kept = 99;
  EXPECT_FALSE(f->ReadInt32(&kept));
  EXPECT_EQ(kept, 99);
  EXPECT_EQ(f->GetError(), FILEERROR::READ);

  // The reader overwrites the host's error with its own.
  f->SetError(FILEERROR::WRONG_VALUE);
  EXPECT_EQ(f->GetError(), FILEERROR::WRONG_VALUE);

  // ReadBytes returns what it could read and advances by that.
  ASSERT_TRUE(f->Seek(6));
  f->SetError(FILEERROR::NONE);
  char buf[8] = {};
  EXPECT_EQ(f->ReadBytes(buf, 8), 2);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xAA);
  EXPECT_EQ(f->GetPosition(), 8);
  EXPECT_EQ(f->GetError(), FILEERROR::READ);

  // Reads go on after an error.
  ASSERT_TRUE(f->Seek(0));
  UChar c = 0;
  EXPECT_TRUE(f->ReadUChar(&c));
  EXPECT_EQ(c, 0x78);
}

struct SeekCase {
  Int64 pos;
  bool ok;
};

TEST(BaseFile, SeekOutsideTheFileFailsWithSeekAndKeepsThePosition) {
  vorpa::host::Session session;
  TempFolder dir;
  OpenFile f(dir.Write("ten.bin", std::string(10, 'x')));
  ASSERT_TRUE(f.ok);
  const SeekCase cases[] = {{0, true},   {10, true},  {5, true},
                            {-1, false}, {11, false}, {1LL << 40, false}};
  for (const SeekCase& c : cases) {
    ASSERT_TRUE(f->Seek(3));
    f->SetError(FILEERROR::NONE);
    EXPECT_EQ(f->Seek(c.pos), c.ok) << c.pos;
    EXPECT_EQ(f->GetPosition(), c.ok ? c.pos : 3) << c.pos;
    EXPECT_EQ(f->GetError(), c.ok ? FILEERROR::NONE : FILEERROR::SEEK) << c.pos;
  }
}

TEST(BaseFile, ManySmallReadsAcrossTheBufferMatchTheWrittenValues) {
  vorpa::host::Session session;
  TempFolder dir;
  const std::string path = dir.File("many.bin");
  constexpr Int32 kCount = 100000;  // 400 kB: several buffer refills, values straddling refills
  {
    OpenFile w(path, FILEOPEN::WRITE);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(w->WriteUChar(7));  // odd offset for everything after it
    for (Int32 i = 0; i < kCount; ++i) ASSERT_TRUE(w->WriteInt32(i * 3 - 5));
    EXPECT_TRUE(w->WriteFloat64(2.5));
  }
  OpenFile f(path);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f->GetLength(), 1 + 4 * kCount + 8);
  UChar first = 0;
  ASSERT_TRUE(f->ReadUChar(&first));
  for (Int32 i = 0; i < kCount; ++i) {
    Int32 v = 0;
    ASSERT_TRUE(f->ReadInt32(&v));
    ASSERT_EQ(v, i * 3 - 5);
  }
  Float64 d = 0;
  EXPECT_TRUE(f->ReadFloat64(&d));
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(f->GetError(), FILEERROR::NONE);

  // A large read straight past the buffer, then a seek back into it.
  ASSERT_TRUE(f->Seek(1));
  std::vector<Int32> all(kCount);
  EXPECT_EQ(f->ReadBytes(all.data(), 4 * kCount), 4 * kCount);
  EXPECT_EQ(all[kCount - 1], (kCount - 1) * 3 - 5);
}

TEST(BaseFile, OpenFailuresAndInjectedFaults) {
  vorpa::host::Session session;
  TempFolder dir;
  const std::string path = dir.Write("a.VORPA", std::string(100, 'z'));
  {
    OpenFile missing(dir.File("missing.VORPA"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing->GetError(), FILEERROR::OPEN);
    OpenFile folder(dir.Path().string());
    EXPECT_FALSE(folder.ok);
    // A FIFO without a writer is refused at once, not waited on.
    ASSERT_EQ(mkfifo(dir.File("pipe.VORPA").c_str(), 0600), 0);
    OpenFile fifo(dir.File("pipe.VORPA"));
    EXPECT_FALSE(fifo.ok);
    EXPECT_EQ(fifo->GetError(), FILEERROR::OPEN);
  }
  vorpa::host::InjectFault(Fault::FileOpen, "a.VORPA");
  {
    OpenFile refused(path);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused->GetError(), FILEERROR::OPEN);
    OpenFile second(path);  // the fault fired once
    EXPECT_TRUE(second.ok);
  }
  vorpa::host::InjectFault(Fault::FileRead, "a.VORPA");
  {
    OpenFile f(path);
    ASSERT_TRUE(f.ok);
    Int32 v = 0;
    EXPECT_FALSE(f->ReadInt32(&v));
    EXPECT_EQ(f->GetError(), FILEERROR::READ);
  }
  vorpa::host::InjectFault(Fault::FileWrite, "out.bin");
  {
    OpenFile w(dir.File("out.bin"), FILEOPEN::WRITE);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(w->WriteInt32(1));  // buffered
    EXPECT_FALSE(w->Close());
    EXPECT_EQ(w->GetError(), FILEERROR::WRITE);
  }
  EXPECT_EQ(vorpa::host::FaultsFired(Fault::FileOpen), 1);
}

TEST(BaseFile, FolderCalls) {
  vorpa::host::Session session;
  TempFolder dir;
  const Filename base(dir.Path().string().c_str());
  EXPECT_TRUE(GeFExist(base, true));
  EXPECT_FALSE(GeFExist(base));
  EXPECT_FALSE(GeFCreateDir(base + "x" + "y"));  // one level only
  EXPECT_TRUE(GeFCreateDir(base + "x"));
  EXPECT_TRUE(GeFCreateDir(base + "x"));  // already there
  vorpa::host::InjectFault(Fault::CreateDir, "tex");
  EXPECT_FALSE(GeFCreateDir(base + "tex"));
  EXPECT_FALSE(GeFExist(base + "tex", true));
  const Filename file = base + "x" + "f.txt";
  dir.Write("x/f.txt", "1");
  EXPECT_TRUE(GeFExist(file));
  EXPECT_TRUE(GeFKill(file));
  EXPECT_FALSE(GeFExist(file));
}

}  // namespace

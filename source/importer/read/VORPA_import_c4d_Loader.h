// The scene reader: reads one Vorpa scene file ("VRPABIN", suffix "VORPA") into flat tables, one per
// section, that every builder of the import reads directly.
//
// Calling order (one Loader per import, one file, main thread):
//   IsSceneFile  (name + first 64 bytes)    -> is this a scene file at all
//   OpenSceneFile(name)                      -> header and trailer, count listing on the console
//   ReadSceneFile()                          -> header, trailer and the whole body into the tables
//   ReleaseLoader()                          -> closes the file, frees every table
// Statuses: 0, the message ids 10006 (refused version), 10007 (unknown version; any header failure in
// the second pass), 10008 (not a "VORPA" file), 10009 (section counts unreadable or impossible), 10011
// (empty file), 10012 (short header), or a negative FILEERROR value (-3 texture bytes, -7 out of
// memory, -8 cancelled, -100 wrong value, -104 past the end, or the file's own error).
// Errors take one path: every step answers an Int32 status (0: go on) and its caller hands a
// non-zero one straight back. A read that fails marks the file with WRONG_VALUE and reading goes on
// with the value as it stood; the step answers the file's error once its record is read.
//
// What the tables guarantee once ReadSceneFile returned 0 is stated with them
// (VORPA_import_c4d_Records.h); a file that names a record outside its table is refused with -100
// and one "Error: " line.
// Counts, lengths and sizes from the file are checked against the bytes the file holds before
// anything is allocated with them. Every table is allocated once, before its section is read. The
// Uvw and Polygon tables, which n-gon fans make longer than their sections, are made at the
// records that the bytes behind the start of their section can write at most (or at fewer where
// the budget allows fewer); the records fill them from the start, and their pages past the last
// record are never touched. They keep that size in address space until the tables are freed,
// while the budget counts only their records once their section is read. The Polygon table then
// counts the records the Uvw section wrote where those are more (and the budget allows them), so
// that both tables can be read at the same indices; the records it does not use are zero.
// The tables of one read stay within a memory budget (ReaderMemoryBudget): the tables the section
// counts ask for are added up before the first of them is allocated, and every table sized by a
// record (parameter records and their items, image blocks) is added before it is allocated; the
// Uvw and Polygon records are added as their sections are read, and where they go over the budget
// the rest of the section is walked to state what the tables would need. A read over the budget
// answers -7 (out of memory) with one "Error: " console line.
#pragma once

#include "c4d_file.h"
#include "c4d_string.h"
#include "c4d_types.h"

#include "VORPA_import_c4d_Records.h"

struct ImportSettings;

// Bytes of the file that the element and geometry sections are read in at a time.
constexpr Int64 kReadWindowBytes = 256 * 1024;

// Environment variable that lowers the memory budget of a read, in MB.
constexpr const char* kMemoryLimitVariable = "VORPA_MEMORY_LIMIT_MB";
constexpr Int64 kBytesPerMegabyte = 1024 * 1024;

// Bytes the tables of one read may take: half of the machine's physical memory, or the whole
// number of MB in kMemoryLimitVariable where that is lower (a larger, zero or unparsable value is
// ignored).
Int64 ReaderMemoryBudget();

// Polygons and vertex references of one element, tallied while the Polygon section is read.
struct ElementTally {
  Int32 polygons;
  Int32 vertexRefs;
};

class Loader : public SceneTables {
 public:
  // windowBytes: the stretch of the file that the element and geometry sections are read in at a
  // time, to be parsed in memory.
  Loader(const ImportSettings& settings, BaseFile* file, Int64 windowBytes = kReadWindowBytes);
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // True when the name has the suffix "VORPA" and the probe starts with "VRPABIN". Without probe
  // bytes (null or fewer than seven) the file is not recognised.
  static Bool IsSceneFile(const Filename& name, const void* probe, Int probeSize);

  // Reads the header and trailer of the scene file name, open in file.
  [[nodiscard]] Int32 OpenSceneFile(const Filename& name);
  [[nodiscard]] Int32 ReadSceneFile();
  void ReleaseLoader();

  // True when the tables keep the limits the builders rely on: every index of a record inside the
  // table it names, the polygon counts of shaders, elements, classes, stories and layers adding up
  // to the Polygon records, every Uvw and Polygon record of 3 or 4 corners within its table. A read
  // that answered 0 leaves tables that keep them.
  Bool ValidateTables() const;

  // Number of bytes the trailer of this file's version takes (52 or 60).
  Int32 TrailerSize() const { return version >= kSceneVersion220 ? 60 : 52; }

  // ---- fields, in order; builders read them directly ----
  const ImportSettings& settings;
  BaseFile* file;
  Filename sceneFile;  // the name of the file, as OpenSceneFile was given it
  Int64 position = 0;  // file position at the last section check
  Int64 length = 0;

 private:
  // Internal steps.
  [[nodiscard]] Int32 ReadHeader();
  [[nodiscard]] Int32 ReadSectionCounts(Bool listing);
  [[nodiscard]] Int32 ReadBody();
  [[nodiscard]] Int32 CheckSectionBoundary();
  // The same at a position inside a section being parsed in memory.
  [[nodiscard]] Int32 CheckSectionBoundary(Int64 at);
  [[nodiscard]] Int32 ReadShaders();
  [[nodiscard]] Int32 ReadTextures();
  [[nodiscard]] Int32 ReadShaderInternals();
  [[nodiscard]] Int32 ReadShaderC4d();
  [[nodiscard]] Int32 ReadClasses();
  [[nodiscard]] Int32 ReadStories();
  [[nodiscard]] Int32 ReadLayers();
  [[nodiscard]] Int32 ReadElements();
  // Refuses an element whose layer, class or story is outside its table; the file is moved to at,
  // the end of the record's indices, flags and instance name.
  [[nodiscard]] Int32 CheckElementIndices(Int32 i, Int64 at);
  // Sets the position, angle and sizes of an element, scaled and in the table's order, from the
  // Floats of its transform in file order: position (three), angle (degrees), first size x and y
  // (the mirror flag comes here in the file), second size x and y, first size z, second size z;
  // v(k) gives the k-th of them.
  template <class Get>
  void SetElementTransform(ElementRecord& r, Get v) const;
  // The flags of an element without a transform, from its class.
  void SetElementClassFlags(ElementRecord& r) const;
  // Allocates the Point, Uvw and Normal tables before their sections are read.
  [[nodiscard]] Int32 PrepareGeometry();
  [[nodiscard]] Int32 ReadPoints();
  [[nodiscard]] Int32 ReadUvws();
  [[nodiscard]] Int32 ReadNormals();
  [[nodiscard]] Int32 ReadPolygons();
  [[nodiscard]] Int32 ReadLights();
  [[nodiscard]] Int32 ReadCameraSets();
  [[nodiscard]] Int32 ReadCameras();
  [[nodiscard]] Int32 ReadParameterList(XmlParamList& list);
  [[nodiscard]] Bool ParseParameterName(const String& name, XmlParam& record);
  void ReleaseHeaderStrings();

  // Primitive reads. A failed read sets WRONG_VALUE on the file (keeping the value as it was) and
  // answers false.
  Bool ReadInt32(Int32& value);
  Bool ReadUInt32(UInt32& value);
  Bool ReadFloat(Float64& value);
  Bool ReadBool(Bool& value);
  Bool ReadVector(Vector& value);
  // A String into a buffer of 1024 bytes (while the header is read, and with the long-string flag)
  // or 256 bytes, as UTF-8 up to the first zero byte.
  Bool ReadString(String& value);
  // A Text of a parameter record into a zero-terminated field of fieldSize bytes; every byte after
  // the text is zero.
  Bool ReadFixedString(char* field, Int32 fieldSize);
  // count bytes of text: at most bufferSize - 1 of them are kept (zero-terminated), the rest is
  // skipped. A negative count or one beyond the bytes left sets WRONG_VALUE and reads nothing.
  Bool ReadCharacters(Int32 count, char* buffer, Int32 bufferSize, Bool wrongValueOnShortRead);
  // Mark the file with an error; Fail answers false (for the reads), StopWith the error as a status.
  Bool Fail(FILEERROR error);
  [[nodiscard]] Int32 StopWith(FILEERROR error);
  // The file's error as a status: 0 while no read failed.
  [[nodiscard]] Int32 FileStatus() const;
  Int32 FloatSize() const;
  // Bytes between the current position and the trailer.
  Int64 BytesLeft() const {
    const Int64 left = length - TrailerSize() - file->GetPosition();
    return left > 0 ? left : 0;
  }
  // True when count (>= 0) records of at least minSize bytes each fit in the bytes left.
  Bool Fits(Int64 count, Int64 minSize) const {
    return count >= 0 && count <= BytesLeft() / (minSize > 1 ? minSize : 1);
  }
  // Sum over the sections of count x smallest record size.
  Int64 MinimumBodySize() const;
  // Memory of the tables allocated at the section counts (all but the Uvw and Polygon tables).
  Int64 SectionTableBytes() const;
  // Adds bytes to what this read's tables take; over the budget: one "Error: " console line and
  // OUTOFMEMORY, before anything is allocated with them.
  [[nodiscard]] Int32 ReserveTables(Int64 bytes);
  // Refuses the file for an index outside its table: WRONG_VALUE and one "Error: " console line.
  [[nodiscard]] Int32 RefuseIndex(const char* section, Int32 record, const char* field, Int32 index,
                                  Int32 limit);
  // A file error as a status.
  static constexpr Int32 ToStatus(FILEERROR error) { return static_cast<Int32>(error); }
  // Longest stretch of the file that a walk over its records skips by reading instead of seeking.
  static constexpr Int64 kSkipBySeek = 4096;

  template <class T>
  [[nodiscard]] Int32 AllocateSection(T*& table, Int32 section);
  // Makes a Uvw or Polygon table at bound records, the most that its section's bytes can write,
  // or at fewer where the budget allows fewer (cappedByBudget); capacity takes its records. The
  // records fill it from the start, and its pages past the last record are never touched.
  template <class T>
  [[nodiscard]] Bool MakeSplitTable(T*& table, Int64 bound, Int32& capacity,
                                    Bool& cappedByBudget) const;
  // What the Uvw and Polygon loops answer where a table that the budget capped has no room left;
  // the record that found none is noted in overBudgetRecord_ and overBudgetAt_.
  static constexpr Int32 kTableOverBudget = 1;
  // The Uvw table counts the records written, and the budget them.
  void FitUvwTable();
  // The Polygon table counts the records written, or recordsByUvw where those are more and the
  // budget allows them, and the budget as many.
  void FitPolygonTable(Int64 recordsByUvw);
  // The records of a Polygon table sized by the Uvw section: the Uvw records, no more than the
  // bytes from polygonStart to the trailer can write.
  Int64 PolygonRecordsByUvw(Int64 uvwRecords, Int64 polygonStart) const;
  // Refuse a read whose Uvw or Polygon records go over the budget: the rest of the section (and
  // for the Uvw section the Polygon section too) is walked to count what the tables would need;
  // the table is freed, with the counts of what was written into it, and the refusal's console
  // line states the need.
  [[nodiscard]] Int32 RefuseUvwsOverBudget();
  [[nodiscard]] Int32 RefusePolygonsOverBudget();
  // Walks the Polygon records from record first on, which starts at the position from, and sets
  // records to what they write after fans; the file's error and position stay as they were.
  [[nodiscard]] Int32 CountPolygonRecords(Int64 from, Int32 first, Int64& records);
  // Clears the records of the geometry tables that the read left unwritten.
  void ClearUnwrittenGeometry();
  // Walks count Uvw or Polygon records (kHeadSize bytes, the corner count, kCornerSize bytes per
  // corner) from the position at, moving it on; answers the records they write, and whether the
  // walk got past them all.
  template <Int32 kHeadSize, Int32 kCornerSize>
  Int64 CountSplitRecords(Int64& at, Int32 count, Bool& complete);
  // Moves the walk's position count bytes on, inside the body; false when they are not there (or
  // the seek over a long stretch is refused).
  [[nodiscard]] Bool WalkSkip(Int64& at, Int64 count);
  // Moves the file to at, past the window, which starts there empty; false when the seek is
  // refused.
  [[nodiscard]] Bool SeekWindow(Int64 at);

  // The element and geometry sections are parsed in memory: the window is a stretch of the file in
  // the scratch buffer, from windowStart_ on, and the file stands at its end. A section starts it
  // at the file's position (OpenWindow, reading no further than limit while its records end there,
  // or up to the file's end for a limit of 0) and hands the file back at the section's end
  // (CloseWindow).
  void OpenWindow(Int64 limit);
  Bool InWindow(Int64 at, Int64 need) const { return windowStart_ + windowLength_ - at >= need; }
  // The window as a parse loop keeps it in locals, which the stores into the tables cannot change;
  // Fill reads into the window when fewer than need bytes from at are in it, and takes it again.
  struct WindowView {
    const UChar* bytes;
    Int64 start, end;
    const UChar* At(Int64 at) const { return bytes + (at - start); }
  };
  WindowView View() const { return {scratch_, windowStart_, windowStart_ + windowLength_}; }
  [[nodiscard]] Int32 Fill(WindowView& view, Int64 at, Int64 need) {
    if (view.end - at >= need) return 0;
    const Int32 status = ReadIntoWindow(at, need);
    view = View();
    return status;
  }
  // Parses element record i from the window at the position at, moving it on: 0 or a refusal's
  // status.
  template <class F>
  [[nodiscard]] Int32 ParseElement(Int32 i, WindowView& window, Int64& at);
  // The text of an element record at the position at, count and bytes, where the window does not
  // hold it whole or its count is refused; moves at past it.
  [[nodiscard]] Int32 TakeText(String& value, WindowView& window, Int64& at);
  // The text of an element record whose count n was read, where the window does not hold it or
  // the count is refused (beyond the body or below zero); with n of -1, passes the rest of a text
  // skipped past the window's end.
  [[nodiscard]] Int32 TakeLongText(String& value, Int32 n, WindowView& window, Int64& at);
  // Reads on so that the window holds the need bytes at the position at; present is false when
  // the file does not hold them. Answers OUTOFMEMORY where a record does not fit the buffer and a
  // larger one cannot be had.
  [[nodiscard]] Int32 FillWindow(Int64 at, Int64 need, Bool& present);
  // The same for the reads: bytes the file does not hold end the read with WRONG_VALUE.
  [[nodiscard]] Int32 ReadIntoWindow(Int64 at, Int64 need);
  [[nodiscard]] Int32 CloseWindow(Int64 at);
  // Records a file record of n corners writes: one for 3 or 4, a fan of n - 2 triangles above,
  // none below.
  static constexpr Int32 SplitRecords(Int32 n) { return n < 3 ? 0 : n <= 4 ? 1 : n - 2; }
  template <class F>
  [[nodiscard]] Int32 ReadVectors(Vector* table, Int32 count, Int32& read, Bool scaled);
  template <class F>
  [[nodiscard]] Int32 ReadUvwRecords();
  [[nodiscard]] Int32 ReadPolygonRecords(ElementTally* tally);
  [[nodiscard]] Int32 EnsureScratch(Int64 bytes);
  void FreeTables();

  Bool inHeader_ = false;  // Strings are read with the 1024-byte buffer
  Int64 bodyStart_ = 0;    // first byte after the header, once the header was read
  Float64 scale_ = 1.0;    // import scale
  Float64 uvScale_ = 1.0;
  Int64 allocated_[SECTION_COUNT] = {};  // records allocated per section table
  Int64 budget_ = 0;                     // bytes this read's tables may take
  Int64 reserved_ = 0;                   // bytes reserved for this read's tables so far
  UChar* scratch_ = nullptr;             // the window over the section being parsed
  Int64 scratchBytes_ = 0;
  Int64 windowBytes_;               // bytes read into the window at a time
  Int64 windowStart_ = 0;           // file position of scratch_[0]
  Int64 windowLength_ = 0;          // bytes of the file in the window
  Int64 windowLimit_ = 0;           // where the stretches of this section end, 0 for the file's end
  Bool uvwUnfitted_ = false;        // the Uvw table was made and its section not read yet
  Bool uvwCappedByBudget_ = false;  // the budget set the Uvw table's records
  Bool polygonCappedByBudget_ = false;  // the budget set the Polygon table's records
  Int32 overBudgetRecord_ = 0;          // the record that found no room in a capped table
  Int64 overBudgetAt_ = 0;              // where it starts in the file
};

/*
 * Wraps the host calls the module needs for undo steps, binary files, the file dialog, the
 * selected objects, message boxes, custom-data parameters, string keys, user breaks and progress.
 * Three helpers in the anonymous namespace hold the null checks and fixed host constants, and the
 * undo, open and custom-data wrappers only choose an undo type, open mode or data type and
 * forward. No wrapper keeps state between calls.
 */
#include "VORPA_import_c4d_HostWrappers.h"

#include "VORPA_import_c4d_Ids.h"
#include "krato_Console.h"

namespace {

Bool AddUndo(BaseDocument* doc, BaseList2D* op, UNDOTYPE type) {
  if (!doc) return false;
  return doc->AddUndo(type, op);
}

[[nodiscard]] Bool OpenFile(BaseFile* file, const Filename& name, FILEOPEN mode) {
  if (!file) return false;
  return file->Open(name, mode, FILEDIALOG::NONE, BYTEORDER::V_INTEL, FILE_TYPE_C4DC,
                    FILE_CREATOR_C4D1);
}

[[nodiscard]] Bool SetCustomDataParameter(BaseList2D* op, Int32 id, Int32 type,
                                          const CustomDataType& value) {
  if (!op) return false;
  BaseContainer* data = op->GetDataInstance();
  if (!data) return false;
  return data->SetParameter(DescID(DescLevel(id)), GeData(type, value));
}

}  // namespace

Bool AddUndoDelete(BaseDocument* doc, BaseList2D* op) {
  return AddUndo(doc, op, UNDOTYPE::DELETEOBJ);
}

Bool AddUndoNew(BaseDocument* doc, BaseList2D* op) {
  return AddUndo(doc, op, UNDOTYPE::NEWOBJ);
}

Bool AddUndoChange(BaseDocument* doc, BaseList2D* op) {
  return AddUndo(doc, op, UNDOTYPE::CHANGE);
}

Bool OpenFileRead(BaseFile* file, const Filename& name) {
  return OpenFile(file, name, FILEOPEN::READ);
}

Bool OpenFileWrite(BaseFile* file, const Filename& name) {
  return OpenFile(file, name, FILEOPEN::WRITE);
}

Bool FileSeek(BaseFile* file, Int64 position) {
  if (!file) return false;
  return file->Seek(position, FILESEEK::START);
}

Int32 FileGetError(BaseFile* file) {
  // Without a file this answers INVALID instead of 0, so a caller testing for 0 still sees a
  // failure.
  if (!file) return static_cast<Int32>(FILEERROR::INVALID);
  return static_cast<Int32>(file->GetError());
}

Bool SelectFileToOpen(Filename& name, const String& title) {
  return name.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, title);
}

AtomArray* SelectedObjects(BaseDocument* doc) {
  if (doc == nullptr) return nullptr;
  // The array is owned by the caller. If it cannot be allocated, null comes back and no selection
  // is read.
  AtomArray* selection = AtomArray::Alloc();
  if (selection != nullptr) doc->GetActiveObjects(*selection, GETACTIVEOBJECTFLAGS::NONE);
  return selection;
}

Bool HasSelectedObject(BaseDocument* doc) {
  AtomArray* selection = SelectedObjects(doc);
  if (selection == nullptr) return false;
  const Bool any = selection->GetCount() > 0;
  // The array was made only for the count, so it is freed here. A missing document or failed
  // allocation reads as no selection.
  AtomArray::Free(selection);
  return any;
}

void ErrorDialog(const String& text) {
  GeOutString(text, GEMB::OK | GEMB::ICONSTOP);
}

void WarningDialog(const String& text) {
  GeOutString(text, GEMB::OK | GEMB::ICONEXCLAMATION);
}

void InfoDialog(const String& text) {
  GeOutString(text, GEMB::OK | GEMB::ICONASTERISK);
}

Bool SetGradientParameter(BaseList2D* op, Int32 id, const Gradient& gradient) {
  return SetCustomDataParameter(op, id, CUSTOMDATATYPE_GRADIENT, gradient);
}

Bool SetSplineParameter(BaseList2D* op, Int32 id, const SplineData& spline) {
  return SetCustomDataParameter(op, id, CUSTOMDATATYPE_SPLINE, spline);
}

size_t StringKeyHash::operator()(const String& key) const {
  // Each code point is xored into the state and then multiplied. The final shift folds high bits
  // into the low ones, which a 32-bit size_t would otherwise drop.
  UInt64 h = 14695981039346656037ull;
  const Int length = key.GetLength();
  for (Int i = 0; i < length; ++i) {
    h ^= static_cast<UInt64>(static_cast<UInt32>(key[i]));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

Bool CheckUserBreak() {
  BaseContainer event;
  // Only a pending Esc press counts; no event or any other key lets the loop go on.
  if (!GetInputEvent(BFM_INPUT_KEYBOARD, event)) return false;
  if (event.GetInt32(BFM_INPUT_CHANNEL) != KEY_ESC) return false;
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrint("CANCELED");
  ConsolePrint(VORPA_RULE_LINE);
  // The CANCELED lines are already printed when the user answers No, and then the loop continues.
  if (GeOutString(GeLoadString(IDS_ESCQUESTION), GEMB::YESNO | GEMB::ICONQUESTION) != GEMB_R::V_YES)
    return false;
  EventAdd();
  return true;
}

void SetProgress(Int32 done, Int32 total) {
  Int32 percent = 0;
  if (total > 0) {
    // Example: done 3 of total 8 gives 37.5, shown as 37.
    const Float64 value = static_cast<Float64>(done) / static_cast<Float64>(total) * 100.0;
    // Truncated towards zero; values outside Int32 cannot arise from a done in range, but are kept safe.
    if (value >= -2147483648.0 && value < 2147483648.0) percent = static_cast<Int32>(value);
  }
  StatusSetBar(percent);
}

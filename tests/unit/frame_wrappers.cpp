// The host wrappers: progress, the Esc question, message boxes, undo steps and files.
#include <gtest/gtest.h>

#include <fstream>

#include "VORPA_import_c4d_HostWrappers.h"
#include "frame_test_support.h"

namespace {

using frame_test::Console;
using frame_test::HostWithModule;

// The percentage is truncated, not rounded: 2/3 gives 66 and 999/1000 gives 99, while a total of 0
// gives 0 instead of dividing. Each call adds a Bar entry, and the last one is checked.
TEST(FrameProgress, PercentageIsTruncated) {
  vorpa::host::Session session;
  struct Case {
    Int32 done, total, percent;
  } cases[] = {{1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {0, 7, 0}, {999, 1000, 99}, {5, 0, 0}};
  for (const Case& c : cases) {
    SetProgress(c.done, c.total);
    const auto& status = vorpa::host::Recorded().status;
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().kind, vorpa::host::StatusKind::Bar);
    EXPECT_EQ(status.back().value, c.percent) << c.done << "/" << c.total;
  }
}

// The Esc question needs the module's strings: it runs in a started module.
class FrameUserBreak : public ::testing::Test {
 protected:
  // Each test starts the module first, because the question's text comes from its strings.
  void SetUp() override { ASSERT_TRUE(host.Start()); }
  HostWithModule host;
};

// The lines printed whenever Esc is seen, whatever the answer.
const std::vector<std::string> kCancelLines = {"=====================================", "CANCELED",
                                               "====================================="};

// An Esc answered No returns false, and an Esc answered Yes returns true and adds one event. Both
// print the cancel lines and show the same single question with flags 36.
TEST_F(FrameUserBreak, EscAnsweredNoGoesOnAndYesCancels) {
  vorpa::host::ClearRecording();
  vorpa::host::QueueKey(KEY_ESC);
  vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_NO);
  {
    // The check runs inside a module call, and the block closes that call before the recording is
    // checked.
    vorpa::host::ScopedModuleCall call(0);
    EXPECT_FALSE(CheckUserBreak());
  }
  EXPECT_EQ(Console(), kCancelLines);
  ASSERT_EQ(vorpa::host::Recorded().boxes.size(), 1u);
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].text, "Do you want to cancel the import?");
  EXPECT_EQ(static_cast<Int32>(vorpa::host::Recorded().boxes[0].flags), 36);
  EXPECT_EQ(vorpa::host::Recorded().eventAdds, 0);

  vorpa::host::ClearRecording();
  vorpa::host::QueueKey(KEY_ESC);
  vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
  {
    vorpa::host::ScopedModuleCall call(0);
    EXPECT_TRUE(CheckUserBreak());
  }
  EXPECT_EQ(Console(), kCancelLines);
  EXPECT_EQ(vorpa::host::Recorded().boxes.size(), 1u);
  EXPECT_EQ(vorpa::host::Recorded().eventAdds, 1);
}

// A key other than Esc and an empty queue each poll the keyboard once, which makes two polls, and
// neither prints or asks anything.
TEST_F(FrameUserBreak, OtherKeysAndNoKeyAskNothing) {
  vorpa::host::ClearRecording();
  vorpa::host::QueueKey('A');
  vorpa::host::ScopedModuleCall call(0);
  EXPECT_FALSE(CheckUserBreak());  // the key 'A'
  EXPECT_FALSE(CheckUserBreak());  // no key at all
  EXPECT_TRUE(Console().empty());
  EXPECT_TRUE(vorpa::host::Recorded().boxes.empty());
  EXPECT_EQ(vorpa::host::Recorded().keyboardPolls, 2);
}

// The three dialogs differ only in flags (16, 48, 64) and keep their text. The undo wrappers
// record their types in order and answer false for a null document.
TEST(FrameWrappers, MessageBoxesUndoAndFiles) {
  vorpa::host::Session session;
  ErrorDialog(String("error"));
  WarningDialog(String("warning"));
  InfoDialog(String("info"));
  const auto& boxes = vorpa::host::Recorded().boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(static_cast<Int32>(boxes[0].flags), 16);
  EXPECT_EQ(static_cast<Int32>(boxes[1].flags), 48);
  EXPECT_EQ(static_cast<Int32>(boxes[2].flags), 64);
  EXPECT_EQ(boxes[1].text, "warning");

  BaseDocument* doc = GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  BaseObject* op = BaseObject::Alloc(Onull);
  ASSERT_NE(op, nullptr);
  doc->StartUndo();
  doc->InsertObject(op, nullptr);
  EXPECT_TRUE(AddUndoNew(doc, op));
  EXPECT_TRUE(AddUndoChange(doc, op));
  EXPECT_TRUE(AddUndoDelete(doc, op));
  doc->EndUndo();
  EXPECT_FALSE(AddUndoNew(nullptr, op));
  std::vector<UNDOTYPE> types;
  // Only Add steps are kept, so the group's start and end do not enter the list.
  for (const auto& step : vorpa::host::Recorded().undo)
    if (step.kind == vorpa::host::UndoKind::Add) types.push_back(step.type);
  EXPECT_EQ(types,
            (std::vector<UNDOTYPE>{UNDOTYPE::NEWOBJ, UNDOTYPE::CHANGE, UNDOTYPE::DELETEOBJ}));

  // Opening a missing file fails with OPEN. Ints are written little-endian, so 0x04030201 begins
  // with byte 1, and a seek to 4 reaches the second value, 7.
  vtest::TempFolder temp;
  const Filename path((temp.Path() / "data.bin").string().c_str());
  BaseFile* file = BaseFile::Alloc();
  EXPECT_FALSE(OpenFileRead(file, path));
  EXPECT_EQ(FileGetError(file), static_cast<Int32>(FILEERROR::OPEN));
  ASSERT_TRUE(OpenFileWrite(file, path));
  ASSERT_TRUE(file->WriteInt32(0x04030201));
  ASSERT_TRUE(file->WriteInt32(7));
  file->Close();
  ASSERT_TRUE(OpenFileRead(file, path));
  UChar first = 0;
  ASSERT_TRUE(file->ReadUChar(&first));
  EXPECT_EQ(first, 1);  // little-endian
  EXPECT_TRUE(FileSeek(file, 4));
  Int32 value = 0;
  ASSERT_TRUE(file->ReadInt32(&value));
  EXPECT_EQ(value, 7);
  // A negative position fails and leaves SEEK as the file's error.
  EXPECT_FALSE(FileSeek(file, -1));
  EXPECT_EQ(FileGetError(file), static_cast<Int32>(FILEERROR::SEEK));
  BaseFile::Free(file);
}

// The gradient and the spline are stored as their custom data types. Both are freed right after
// being set, yet the stored gradient still holds both knots afterwards.
TEST(FrameWrappers, GradientAndSplineParametersAreStoredAsTheirCustomDataTypes) {
  vorpa::host::Session session;
  BaseObject* op = BaseObject::Alloc(Olight);
  ASSERT_NE(op, nullptr);
  Gradient* gradient = Gradient::Alloc();
  ASSERT_NE(gradient, nullptr);
  GradientKnot first;
  first.col = Vector(1, 0, 0);
  first.pos = 0.0;
  GradientKnot second;
  second.col = Vector(0, 0, 1);
  second.pos = 1.0;
  second.bias = 0.25;
  second.index = 1;
  EXPECT_EQ(gradient->InsertKnot(first), 0);
  EXPECT_EQ(gradient->InsertKnot(second), 1);
  EXPECT_TRUE(SetGradientParameter(op, 100025, *gradient));
  Gradient::Free(gradient);
  // Free nulls the caller's pointer, and the parameter read below still has its knots.
  EXPECT_EQ(gradient, nullptr);

  SplineData* spline = SplineData::Alloc();
  ASSERT_NE(spline, nullptr);
  EXPECT_TRUE(SetSplineParameter(op, 100030, *spline));
  SplineData::Free(spline);

  GeData stored;
  ASSERT_TRUE(op->GetParameter(DescID(DescLevel(100025)), stored, DESCFLAGS_GET::NONE));
  EXPECT_EQ(stored.GetType(), CUSTOMDATATYPE_GRADIENT);
  const auto* kept =
      dynamic_cast<const Gradient*>(stored.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->GetKnotCount(), 2);
  EXPECT_EQ(kept->GetKnot(0).col, Vector(1, 0, 0));
  EXPECT_EQ(kept->GetKnot(1).col, Vector(0, 0, 1));
  EXPECT_EQ(kept->GetKnot(1).pos, 1.0);
  EXPECT_EQ(kept->GetKnot(1).bias, 0.25);
  EXPECT_EQ(kept->GetKnot(1).index, 1);
  EXPECT_EQ(kept->GetAlphaGradient(), nullptr);
  // The spline is read straight from the data container rather than through GetParameter.
  const GeData* splineData = op->GetDataInstance()->GetDataPointer(100030);
  ASSERT_NE(splineData, nullptr);
  EXPECT_EQ(splineData->GetType(), CUSTOMDATATYPE_SPLINE);
  EXPECT_NE(splineData->GetCustomDataType(CUSTOMDATATYPE_SPLINE), nullptr);

  EXPECT_FALSE(SetSplineParameter(nullptr, 1, SplineData()));
  // With Gradient allocation made to fail, Alloc answers null.
  vorpa::host::InjectFault(vorpa::host::Fault::NewObject, vorpa::host::TypeKey<Gradient>());
  EXPECT_EQ(Gradient::Alloc(), nullptr);
  BaseObject::Free(op);
}

// A queued path is returned as the chosen file. A queued nullopt acts as a cancel and answers
// false, and both dialogs are recorded with their title.
TEST(FrameWrappers, FileDialogForScenes) {
  vorpa::host::Session session;
  Filename chosen;
  vorpa::host::QueueFileSelect(std::string("/scenes/house.VORPA"));
  EXPECT_TRUE(SelectFileToOpen(chosen, String("Open a Vorpa scene file")));
  EXPECT_EQ(chosen.GetString().GetUtf8(), "/scenes/house.VORPA");
  vorpa::host::QueueFileSelect(std::nullopt);
  EXPECT_FALSE(SelectFileToOpen(chosen, String("Open a Vorpa scene file")));
  ASSERT_EQ(vorpa::host::Recorded().fileDialogs.size(), 2u);
  EXPECT_EQ(vorpa::host::Recorded().fileDialogs[0].title, "Open a Vorpa scene file");
}

}  // namespace

// The scripted user, main-thread jobs, documents and trees as the module relies on them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_test_util.h"

namespace {

namespace host = vorpa::host;

struct BoxCase {
  GEMB flags;
  bool scripted;
  GEMB_R answer;
};

TEST(ScriptedUser, MessageBoxesAnswerFromTheQueueOrByTheirDefault) {
  host::Session session;
  const BoxCase cases[] = {
      {GEMB::OK | GEMB::ICONSTOP, false, GEMB_R::V_OK},
      {GEMB::YESNO | GEMB::ICONQUESTION, false, GEMB_R::V_NO},
      {GEMB::YESNOCANCEL, false, GEMB_R::V_CANCEL},
      {GEMB::OKCANCEL, false, GEMB_R::V_CANCEL},
      {GEMB::YESNO | GEMB::ICONQUESTION, true, GEMB_R::V_YES},
      {GEMB::ICONASTERISK, true, GEMB_R::V_CANCEL},  // whatever the script says
  };
  for (const BoxCase& c : cases) {
    if (c.scripted) host::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(GeOutString("question?", c.flags), c.answer) << static_cast<int>(c.flags);
  }
  const auto& boxes = host::Recorded().boxes;
  ASSERT_EQ(boxes.size(), std::size(cases));
  EXPECT_EQ(boxes[1].flags, GEMB::YESNO | GEMB::ICONQUESTION);
  EXPECT_EQ(boxes[1].text, "question?");
  EXPECT_FALSE(boxes[1].scripted);
  EXPECT_TRUE(boxes[4].scripted);
}

// A file dialog answers a full path: a relative answer is taken from the working folder.
TEST(ScriptedUser, TheFileDialogAnswersAFullPath) {
  host::Session session;
  const std::filesystem::path here = std::filesystem::current_path();
  host::QueueFileSelect(std::string("work/../scene/./house.VORPA"));
  host::QueueFileSelect(std::string("/x/../house.VORPA"));
  Filename f;
  EXPECT_TRUE(f.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));
  EXPECT_EQ(f.GetUtf8(), (here / "scene" / "house.VORPA").string());
  EXPECT_EQ(host::Recorded().fileDialogs[0].answer, f.GetUtf8());
  // A full path is answered as given.
  EXPECT_TRUE(f.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));
  EXPECT_EQ(f.GetUtf8(), "/x/../house.VORPA");
}

TEST(ScriptedUser, FileDialogRenameAndKeysFromAScript) {
  host::Session session;
  std::string error;
  ASSERT_TRUE(host::LoadScriptText(R"({"boxes": ["yes"], "files": ["/x/house.VORPA", null],
                                     "rename": [null, "Preset 2"], "keys": [{"key": "esc", "after": 2}]})",
                                   &error))
      << error;
  Filename f;
  EXPECT_TRUE(f.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));
  EXPECT_EQ(f.GetUtf8(), "/x/house.VORPA");
  EXPECT_FALSE(f.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));  // null = cancel
  EXPECT_FALSE(
      f.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));  // nothing left = cancel
  String name("Preset 1");
  EXPECT_FALSE(RenameDialog(&name));
  EXPECT_EQ(name, String("Preset 1"));
  EXPECT_TRUE(RenameDialog(&name));
  EXPECT_EQ(name, String("Preset 2"));

  // The Esc key arrives with the third poll of the keyboard, once.
  std::vector<bool> events;
  for (int i = 0; i < 4; ++i) {
    BaseContainer state;
    const bool got = GetInputEvent(BFM_INPUT_KEYBOARD, state);
    events.push_back(got && state.GetInt32(BFM_INPUT_CHANNEL) == KEY_ESC);
  }
  EXPECT_EQ(events, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(GeOutString("go on?", GEMB::YESNO), GEMB_R::V_YES);
  EXPECT_EQ(host::PendingAnswers(), 0u);
  EXPECT_EQ(host::Recorded().fileDialogs.size(), 3u);
  EXPECT_FALSE(host::Recorded().fileDialogs[2].scripted);
  EXPECT_EQ(host::UnscriptedPrompts(), 1u);

  EXPECT_FALSE(host::LoadScriptText(R"({"boxes": ["maybe"]})", &error));
  EXPECT_FALSE(host::LoadScriptText(R"({"unknown area": []})", &error));
  EXPECT_FALSE(host::LoadScriptText("not json", &error));
}

TEST(MainThreadJobs, RunInlineOnTheMainThreadAndArePumpedForWorkers) {
  host::Session session;
  std::vector<std::string> order;
  EXPECT_TRUE(ExecuteOnMainThread(
      [&] { order.push_back(GeIsMainThread() ? "inline main" : "inline other"); }));
  int hooks = 0;
  host::SetMainThreadJobHook([&] { ++hooks; });
  std::atomic<bool> workerOnMain{true};
  host::RunOnWorker([&] {
    workerOnMain = GeIsMainThread();
    ExecuteOnMainThread([&] { order.push_back(GeIsMainThread() ? "job main" : "job other"); },
                        true);
    order.push_back("worker after job");
  });
  EXPECT_FALSE(workerOnMain);
  EXPECT_EQ(order, (std::vector<std::string>{"inline main", "job main", "worker after job"}));
  EXPECT_EQ(hooks, 1);  // queued jobs only
}

TEST(Observers, SeeConsoleLinesAndStatusCallsAsTheyHappenUntilTheSessionEnds) {
  std::vector<std::string> seen;
  {
    host::Session session;
    host::SetConsoleObserver(
        [&](const host::ConsoleLine& l) { seen.push_back("console " + l.text); });
    host::SetStatusObserver([&](const host::StatusCall& c) {
      seen.push_back("status " + std::to_string(static_cast<int>(c.kind)) + " " + c.text + " " +
                     std::to_string(c.value));
    });
    GePrint("first");
    StatusSetText("reading");
    host::RunOnWorker([] { StatusSetBar(42); });
    StatusSetSpin();
    StatusClear();
    EXPECT_EQ(host::Recorded().status.size(), 4u);
    EXPECT_EQ(host::ConsoleTexts(), std::vector<std::string>{"first"});
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"console first", "status 0 reading 0", "status 1  42",
                                            "status 2  0", "status 3  0"}));
  // A new session starts without them.
  host::Session session;
  GePrint("second");
  StatusClear();
  EXPECT_EQ(seen.size(), 5u);
}

// A flood of lines, short or long, fills the console up to its bounds; one line says it is full,
// and what comes after is counted, not kept and not shown.
TEST(Console, AFloodStopsAtTheBoundsAndSaysSo) {
  struct Case {
    size_t lines;
    size_t length;
    size_t kept;  // lines kept before the one that says the console is full
  } cases[] = {
      {host::kMaxConsoleLines + 1000, 10, host::kMaxConsoleLines - 1},
      // The last line that would fit leaves no room for the one that says the console is full.
      {40, size_t{1} << 20, host::kMaxConsoleBytes / (size_t{1} << 20) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    host::Session session;
    size_t observed = 0;
    host::SetConsoleObserver([&](const host::ConsoleLine&) { ++observed; });
    for (size_t i = 0; i < c.lines; ++i)
      GePrint(String(std::string(c.length - 1, 'x') + static_cast<char>('a' + i % 26)));
    const auto& rec = host::Recorded();
    ASSERT_EQ(rec.console.size(), c.kept + 1);
    EXPECT_EQ(rec.console.back().text, host::kConsoleFullText);
    EXPECT_EQ(rec.console[c.kept - 1].text.back(), static_cast<char>('a' + (c.kept - 1) % 26));
    EXPECT_EQ(rec.consoleDropped, c.lines - c.kept);
    EXPECT_LE(rec.consoleBytes, host::kMaxConsoleBytes);
    EXPECT_EQ(observed, c.kept + 1);
    // A new recording starts empty again.
    host::ClearRecording();
    GePrint("after");
    EXPECT_EQ(host::ConsoleTexts(), std::vector<std::string>{"after"});
  }
}

// A flood of status-bar calls keeps the bar's last text and percentage and only the latest calls;
// the observer still sees every call.
TEST(StatusBar, AFloodKeepsTheLastCallsAndWhatTheBarShows) {
  const struct {
    std::vector<std::pair<host::StatusKind, Int32>> tail;  // after the flood of bars
    std::string text;
    Int32 percent;
  } cases[] = {
      {{{host::StatusKind::Bar, 7}}, "reading", 7},
      {{{host::StatusKind::Spin, 0}}, "reading", -1},
      {{{host::StatusKind::Clear, 0}, {host::StatusKind::Bar, 3}}, "", 3},
  };
  for (const auto& c : cases) {
    host::Session session;
    size_t observed = 0;
    host::SetStatusObserver([&](const host::StatusCall&) { ++observed; });
    StatusSetText("reading");
    const size_t bars = host::kMaxStatusCalls + 10;
    for (size_t i = 0; i < bars; ++i) StatusSetBar(static_cast<Int32>(i % 100));
    ASSERT_EQ(host::Recorded().status.front().kind, host::StatusKind::Bar);
    for (const auto& [kind, value] : c.tail) {
      if (kind == host::StatusKind::Spin) StatusSetSpin();
      if (kind == host::StatusKind::Clear) StatusClear();
      if (kind == host::StatusKind::Bar) StatusSetBar(value);
    }
    const size_t calls = 1 + bars + c.tail.size();
    const auto& rec = host::Recorded();
    EXPECT_EQ(observed, calls);
    ASSERT_EQ(rec.status.size(), host::kMaxStatusCalls);
    EXPECT_EQ(rec.statusDropped, calls - host::kMaxStatusCalls);
    EXPECT_EQ(rec.status.back().kind, c.tail.back().first);
    EXPECT_EQ(rec.statusText, c.text);
    EXPECT_EQ(rec.statusPercent, c.percent);
  }
}

TEST(Documents, TheListIsNeverEmptyAndClosingIsSafe) {
  host::Session session;
  BaseDocument* first = GetActiveDocument();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetFirstDocument(), first);

  BaseDocument* second = BaseDocument::Alloc();
  KillDocument(second);  // not listed: no-op
  KillDocument(nullptr);
  InsertBaseDocument(second);
  SetActiveDocument(second);
  EXPECT_EQ(first->GetNext(), second);
  EXPECT_EQ(GetActiveDocument(), second);

  KillDocument(second);
  EXPECT_EQ(GetActiveDocument(), first);
  KillDocument(first);  // the last one: a fresh empty document takes its place
  BaseDocument* fresh = GetActiveDocument();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetFirstDocument(), fresh);
  EXPECT_EQ(fresh->GetFirstObject(), nullptr);
  EXPECT_EQ(fresh->GetNext(), nullptr);

  host::InjectFault(host::Fault::AllocDocument);
  EXPECT_EQ(BaseDocument::Alloc(), nullptr);

  // New documents carry unit-scale data: 1.0 centimetre.
  const BaseContainer* settings = fresh->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
  ASSERT_NE(settings, nullptr);
  const auto* unit = static_cast<const UnitScaleData*>(
      settings->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE));
  ASSERT_NE(unit, nullptr);
  Float scale = 0;
  DOCUMENT_UNIT u = DOCUMENT_UNIT::UNDEFINED;
  unit->GetUnitScale(scale, u);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(u, DOCUMENT_UNIT::CM);
}

std::vector<std::string> Names(BaseObject* op) {
  std::vector<std::string> out;
  for (; op; op = op->GetNext()) out.push_back(op->GetName().GetUtf8());
  return out;
}

TEST(Documents, InsertionOrderSelectionAndFreeingWithChildren) {
  host::Session session;
  BaseDocument* doc = GetActiveDocument();
  BaseObject* a = BaseObject::Alloc(Onull);
  BaseObject* b = BaseObject::Alloc(Opolygon);
  BaseObject* c = BaseObject::Alloc(Olight);
  BaseObject* d = BaseObject::Alloc(Ocamera);
  doc->InsertObject(a, nullptr);
  doc->InsertObject(b, nullptr);     // no predecessor: first
  doc->InsertObject(c, nullptr, a);  // after a
  EXPECT_EQ(Names(doc->GetFirstObject()), (std::vector<std::string>{"Polygon", "Null", "Light"}));
  doc->InsertObject(d, a);  // first child of a
  EXPECT_EQ(d->GetUp(), a);
  EXPECT_EQ(a->GetUp(), nullptr);
  EXPECT_EQ(d->GetDocument(), doc);
  EXPECT_EQ(c->GetDataInstance()->GetInt32(90002, -1), 0);  // host default of a light

  doc->SetActiveObject(a);
  doc->SetActiveObject(d, SELECTION::ADD);
  doc->SetActiveObject(c, SELECTION::ADD);
  AtomArray selection;
  doc->GetActiveObjects(selection, GETACTIVEOBJECTFLAGS::NONE);  // d is below a: left out
  ASSERT_EQ(selection.GetCount(), 2);
  EXPECT_EQ(selection.GetIndex(0), a);
  EXPECT_EQ(selection.GetIndex(1), c);
  doc->GetActiveObjects(selection, GETACTIVEOBJECTFLAGS::CHILDREN);
  EXPECT_EQ(selection.GetCount(), 3);

  BaseContainer links;
  links.SetLink(1, d);
  d->MakeTag(Ttexture);
  BaseObject* clone = static_cast<BaseObject*>(a->GetClone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetDown()->GetName(), String("Camera"));
  EXPECT_NE(clone->GetDown(), d);
  EXPECT_NE(clone->GetDown()->GetTag(Ttexture), nullptr);
  BaseObject::Free(clone);

  const size_t before = host::LiveAtoms();
  BaseObject::Free(a);  // with d and d's tag
  EXPECT_EQ(links.GetLink(1), nullptr);
  EXPECT_EQ(host::LiveAtoms(), before - 5);  // a and d, their tag lists, d's tag
  EXPECT_EQ(Names(doc->GetFirstObject()), (std::vector<std::string>{"Polygon", "Light"}));

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::DELETEOBJ, b);
  doc->EndUndo();
  const auto& undo = host::Recorded().undo;
  ASSERT_EQ(undo.size(), 3u);
  EXPECT_EQ(undo[1].type, UNDOTYPE::DELETEOBJ);
  EXPECT_EQ(undo[1].name, "Polygon");
}

}  // namespace

namespace {

TEST(Icons, RegisteredIconsKeepTheirOwnCopyOfTheRectangle) {
  vorpa::host::Session session;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(32, 16), IMAGERESULT::OK);
  bmp->SetPixel(16, 0, 200, 100, 50);  // the top-left pixel of the second square
  ASSERT_TRUE(RegisterIcon(1990201, bmp, 0, 0, 16, 16, ICONFLAG::COPY));
  ASSERT_TRUE(RegisterIcon(1990202, bmp, 16, 0, 16, 16, ICONFLAG::COPY));
  EXPECT_FALSE(RegisterIcon(1990202, bmp, 0, 0, 16, 16, ICONFLAG::COPY));   // id taken
  EXPECT_FALSE(RegisterIcon(1990203, bmp, 40, 0, 16, 16, ICONFLAG::COPY));  // outside the image
  BaseBitmap::Free(bmp);  // the module frees its bitmap right after

  IconData icon;
  ASSERT_TRUE(GetIcon(1990202, &icon));
  ASSERT_NE(icon.bmp, nullptr);
  EXPECT_EQ(icon.bmp->GetBw(), 16);
  EXPECT_EQ(icon.bmp->GetBh(), 16);
  UChar r = 0, g = 0, b = 0;
  ASSERT_TRUE(icon.bmp->GetPixel(icon.x, icon.y, &r, &g, &b));
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 50);
  EXPECT_FALSE(GetIcon(1990203, &icon));
}

// The colour of an icon's top-left pixel.
std::vector<int> IconColour(Int32 id) {
  IconData icon;
  if (!GetIcon(id, &icon) || icon.bmp == nullptr) return {};
  UChar r = 0, g = 0, b = 0;
  icon.bmp->GetPixel(icon.x, icon.y, &r, &g, &b);
  return {r, g, b};
}

TEST(Icons, AModuleMayRegisterItsOwnIconAgainButNotAnotherModules) {
  vorpa::host::Session session;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(32, 16), IMAGERESULT::OK);
  bmp->SetPixel(0, 0, 10, 20, 30);
  bmp->SetPixel(16, 0, 200, 100, 50);
  {
    host::ScopedModuleCall first(0);
    ASSERT_TRUE(RegisterIcon(1990211, bmp, 0, 0, 16, 16, ICONFLAG::COPY));
    // The same module again, as on a rebuild of the menus: the new rectangle replaces the old.
    EXPECT_TRUE(RegisterIcon(1990211, bmp, 16, 0, 16, 16, ICONFLAG::COPY));
  }
  EXPECT_EQ(IconColour(1990211), (std::vector<int>{200, 100, 50}));
  {
    host::ScopedModuleCall second(1);
    EXPECT_FALSE(RegisterIcon(1990211, bmp, 0, 0, 16, 16, ICONFLAG::COPY));
  }
  // Outside any module call the id stays taken as well.
  EXPECT_FALSE(RegisterIcon(1990211, bmp, 0, 0, 16, 16, ICONFLAG::COPY));
  EXPECT_EQ(IconColour(1990211), (std::vector<int>{200, 100, 50}));
  BaseBitmap::Free(bmp);
}

}  // namespace

TEST(HostMemorySettings, AddTheAllocatorSettingsUnlessSomeAreGiven) {
  const std::string ours = vorpa::host::HostMemoryTunables(nullptr);
  EXPECT_NE(ours.find("glibc.malloc.hugetlb=1"), std::string::npos);
  EXPECT_NE(ours.find("glibc.malloc.mmap_max=0"), std::string::npos);
  EXPECT_EQ(vorpa::host::HostMemoryTunables(""), ours);
  // Other tunables stay, the allocator's are added.
  EXPECT_EQ(vorpa::host::HostMemoryTunables("glibc.rtld.nns=8"), "glibc.rtld.nns=8:" + ours);
  // Allocator settings of the user's own are kept as they are.
  EXPECT_EQ(vorpa::host::HostMemoryTunables("glibc.malloc.hugetlb=0"), "");
}

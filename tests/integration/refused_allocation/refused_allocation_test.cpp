// Imports while one allocation is refused: whichever allocation it is, the import ends with a
// status the user is shown (the out-of-memory message when a standard container's allocation was
// refused) and the program goes on, with nothing leaked (the leak check stays on); an import that
// gets around the refusal makes the same document as a normal import. No exception reaches the
// host.
//
// This program replaces the global operator new: once armed, the allocation that uses up the
// budget throws std::bad_alloc (a nothrow allocation answers null), every other one passes. It is
// armed only around the call into the module, so the test's own allocations are never refused.
// The refused allocations are a sample spread over all of a normal import's allocations; the
// host's NewMem blocks, which do not come from operator new, are refused one after the other by
// the host's fault injection.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "import_support.h"

namespace {

std::atomic<long> g_budget{-1};  // allocations until the refused one; negative: not armed
std::atomic<long> g_made{0};     // allocations made while counting
std::atomic<bool> g_counting{false};

void* Allocate(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_made.fetch_add(1, std::memory_order_relaxed);
  if (g_budget.load(std::memory_order_relaxed) >= 0 &&
      g_budget.fetch_sub(1, std::memory_order_relaxed) == 0)
    throw std::bad_alloc();
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace {

using namespace import_test;
using vorpa::host::Fault;

// How many allocations the call makes, counted while it runs.
template <class Call>
long CountAllocations(Call&& call) {
  g_made = 0;
  g_counting = true;
  call();
  g_counting = false;
  return g_made;
}

// Runs the call with the allocation after `passing` others refused; true when it was refused.
template <class Call>
bool RunRefusingAfter(long passing, Call&& call) {
  g_budget = passing;
  call();
  const bool refused = g_budget < 0;
  g_budget = -1;
  return refused;
}

// Runs the call with the host's NewMem block after `passing` others refused; true when it was.
template <class Call>
bool RunRefusingBlockAfter(int passing, Call&& call) {
  vorpa::host::ClearFaults();
  const int before = vorpa::host::FaultsFired(Fault::NewMemory);
  vorpa::host::InjectFault(Fault::NewMemory, "", passing, 1);
  call();
  vorpa::host::ClearFaults();
  return vorpa::host::FaultsFired(Fault::NewMemory) > before;
}

TEST(RefusedAllocation, EveryRefusalEndsTheImportWithAStatusTheUserIsShown) {
  ImportHost host;
  const std::string path = host.Scene(vtest::SmallScene(vtest::kVersion250));
  const std::string outOfMemory = host.Text(10005);
  ASSERT_FALSE(outOfMemory.empty());

  // The menu command's own entry, as the host calls it: the file dialog is answered before.
  CommandData* command = FindPlugin(kMenuImport, PLUGINTYPE::COMMAND)->GetCommandData();
  ASSERT_NE(command, nullptr);
  auto import = [&](bool& result) { result = command->Execute(GetActiveDocument()); };
  // A fresh document for each import, so that every run starts from the same state.
  auto fresh = [&] {
    BaseDocument* doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    for (BaseDocument* d = GetFirstDocument(); d != nullptr;) {
      BaseDocument* next = d->GetNext();
      if (d != doc) KillDocument(d);
      d = next;
    }
    vorpa::host::ClearRecording();
    vorpa::host::QueueFileSelect(path);
  };

  fresh();
  bool imported = false;
  const long total = CountAllocations([&] { import(imported); });
  ASSERT_TRUE(imported);
  ASSERT_GT(total, 0);
  const std::string normal = vorpa::host::DocumentToJson(GetActiveDocument());

  int outOfMemoryShown = 0;
  // A run that refused nothing, or whose refusal the host or the module got around, is a whole
  // import: no box, and the normal import's document. A failed import shows its status once: the
  // out-of-memory message, or the status of the step whose host call answered null.
  auto check = [&](bool refused, bool result) {
    const std::vector<std::string> boxes = BoxTexts();
    if (!refused || result) {
      EXPECT_EQ(boxes, std::vector<std::string>{});
      EXPECT_EQ(FirstDifferentLine(normal, vorpa::host::DocumentToJson(GetActiveDocument())), "");
      return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    outOfMemoryShown += boxes.front() == outOfMemory;
    EXPECT_EQ(CountDocuments(), 1);
  };

  auto refuseEach = [&](long first, long end, long step) {
    for (long passing = first; passing < end; passing += step) {
      SCOPED_TRACE("refused after " + std::to_string(passing) + " of " + std::to_string(total));
      fresh();
      bool result = true;
      const bool refused = RunRefusingAfter(passing, [&] { import(result); });
      check(refused, result);
    }
  };
  // A bounded sample of the allocations, spread over the whole import.
  constexpr long kRuns = 150;
  refuseEach(0, total, std::max(1L, total / kRuns));
  // Every allocation of a window around the lights' channel tree builders and gradients, which the
  // sample could step over: a refused builder left the light with the record's own values, a
  // refused gradient left it without its shader.
  constexpr long kLightWindowFirst = 1800;
  constexpr long kLightWindowEnd = 2250;
  refuseEach(std::min(kLightWindowFirst, total), std::min(kLightWindowEnd, total), 1);
  EXPECT_GT(outOfMemoryShown, 0);

  // Every NewMem block in turn (the polygon builder's arrays among them), until the import makes
  // no more.
  int blocks = 0;
  for (bool refused = true; refused; ++blocks) {
    SCOPED_TRACE("NewMem block " + std::to_string(blocks) + " refused");
    fresh();
    bool result = true;
    refused = RunRefusingBlockAfter(blocks, [&] { import(result); });
    check(refused, result);
  }
  EXPECT_GT(blocks, 1);
}

}  // namespace

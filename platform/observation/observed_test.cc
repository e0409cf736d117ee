/*
 * Checks which reports an observed field sends, in what order, and what it then stores, using a
 * registrar that records events. Tagged compares by id alone, which makes silent writes visible
 * through note, while Opaque has no equality and so reports every write. The recording registrar
 * keeps the events of earlier steps, so two tests clear it before checking a later write on its
 * own.
 */
#include "platform/observation/observed.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/observation/testing/recording_observation_registrar.h"

namespace platform::observation {
namespace {

using Kind = RecordingObservationRegistrar::Kind;
using Event = RecordingObservationRegistrar::Event;

// Equal by id only, so a silent replacement can be seen in |note|.
struct Tagged {
  int id = 0;
  std::string note;
  bool operator==(const Tagged& other) const { return id == other.id; }
};

// No equality: every write is reported.
struct Opaque {
  int value = 0;
};

TEST(ObservedTest, WritesReportAroundTheChangeUnlessTheValueIsEqual) {
  RecordingObservationRegistrar registrar;
  Observed<Tagged> field(registrar, "selection", Tagged{1, "first"});

  field.set(Tagged{2, "second"});
  EXPECT_EQ(registrar.events(),
            (std::vector<Event>{{Kind::kWillSet, "selection"}, {Kind::kDidSet, "selection"}}));

  registrar.clear();
  // Id 2 equals the stored id 2, so no report is sent, yet the stored object is still overwritten.
  field.set(Tagged{2, "replaced"});
  EXPECT_TRUE(registrar.events().empty()) << "an equal value is written silently";
  // This read is itself reported, which is the single access expected next.
  EXPECT_EQ(field.get().note, "replaced");
  EXPECT_EQ(registrar.events(), (std::vector<Event>{{Kind::kAccess, "selection"}}));
}

TEST(ObservedTest, TypesWithoutEqualityReportEveryWrite) {
  RecordingObservationRegistrar registrar;
  Observed<Opaque> field(registrar, "opaque");
  // The stored value is already 0, but without == the field cannot tell, so both writes count.
  field.set(Opaque{});
  field.set(Opaque{});
  EXPECT_EQ(registrar.count(Kind::kDidSet, "opaque"), 2u);
}

TEST(ObservedTest, InPlaceChangeReportsAccessAndBothSidesOfTheChange) {
  RecordingObservationRegistrar registrar;
  Observed<std::map<std::string, int>> field(registrar, "counts");
  // The map starts empty, so the change creates the key; mutate reports an access as well because
  // the callback sees the old value.
  field.mutate([](std::map<std::string, int>& counts) { counts["0:a"] = 3; });
  EXPECT_EQ(registrar.events(),
            (std::vector<Event>{
                {Kind::kAccess, "counts"}, {Kind::kWillSet, "counts"}, {Kind::kDidSet, "counts"}}));
  EXPECT_EQ(field.get().at("0:a"), 3);
  EXPECT_EQ(registrar.changedFields(), (std::vector<std::string>{"counts"}));
}

// An exchange reads and writes: the value it hands back is the one replaced,
// and it reports the write as set would, for a new value and an equal one.
TEST(ObservedTest, AnExchangeHandsBackTheValueReplacedAndReportsAsASetWould) {
  RecordingObservationRegistrar registrar;
  Observed<Tagged> field(registrar, "selection", Tagged{1, "first"});

  const Tagged first = field.exchange(Tagged{2, "second"});
  EXPECT_EQ(first.note, "first");
  EXPECT_EQ(registrar.events(),
            (std::vector<Event>{{Kind::kAccess, "selection"},
                                {Kind::kWillSet, "selection"},
                                {Kind::kDidSet, "selection"}}));

  registrar.clear();
  // The access is reported before the comparison, so an equal exchange leaves one event where an
  // equal set leaves none.
  const Tagged second = field.exchange(Tagged{2, "replaced"});
  EXPECT_EQ(second.note, "second");
  EXPECT_EQ(registrar.events(), (std::vector<Event>{{Kind::kAccess, "selection"}}))
      << "an equal value is written silently";
  EXPECT_EQ(field.get().note, "replaced");

  Observed<Opaque> opaque(registrar, "opaque", Opaque{4});
  EXPECT_EQ(opaque.exchange(Opaque{5}).value, 4);
  EXPECT_EQ(opaque.get().value, 5);
  // Both fields share the registrar; counting by name leaves out the reports of selection.
  EXPECT_EQ(registrar.count(Kind::kDidSet, "opaque"), 1u);
}

TEST(ObservedTest, DefaultRegistrarTakesReportsWithoutEffect) {
  Observed<int> field(ObservationRegistrar::NoOp(), "count", 1);
  field.set(2);
  EXPECT_EQ(field.get(), 2);
}

}  // namespace
// The version counts the writes reported, whichever way they were made,
// and nothing else.
TEST(ObservedTest, TheVersionGrowsWithEveryReportedWrite) {
  RecordingObservationRegistrar registrar;
  Observed<Tagged> field(registrar, "selection", Tagged{1, "first"});
  // The steps run in order on one field, so each version is a running total: the set, the exchange
  // and the change in place make 3. The last one alters note alone, leaving the value equal by id,
  // and still counts because mutate does not compare.
  const struct {
    const char* write;
    std::function<void()> make;
    uint64_t version;
  } steps[] = {
      {"a read", [&] { (void)field.get(); }, 0},
      {"a new value", [&] { field.set(Tagged{2, "second"}); }, 1},
      {"an equal value", [&] { field.set(Tagged{2, "again"}); }, 1},
      {"an exchange", [&] { field.exchange(Tagged{3, "third"}); }, 2},
      {"an equal exchange", [&] { field.exchange(Tagged{3, "same"}); }, 2},
      {"a change in place", [&] { field.mutate([](Tagged& t) { t.note = "noted"; }); }, 3},
  };
  for (const auto& step : steps) {
    step.make();
    EXPECT_EQ(field.version(), step.version) << step.write;
  }
  EXPECT_EQ(registrar.count(Kind::kDidSet, "selection"), 3u);
}

}  // namespace platform::observation

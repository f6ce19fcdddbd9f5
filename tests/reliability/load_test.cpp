// Many games entering results into one hall of fame at once: every entry
// that ranks is in the file at the end, and the file is one whole record.
// The control runs, without the lock, show that the check can fail.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "halloffame.h"
#include "test_catalogue.h"
#include "race_plan.h"
#include "support.h"

namespace snm::reliability {
namespace {

constexpr int Copies = 12;
constexpr int ResultsPerCopy = 25;
constexpr int RaceTimeLimitMs = 60000;

struct Ranked {
  std::string name;
  double score;
};

struct RaceReport {
  std::vector<Outcome> outcomes;
  std::string file;
  int ranking = 0;       // entries that belong in the two lists
  int lost = 0;          // of those, missing from the file
  bool inOrder = false;  // both lists hold exactly the expected entries in order
  double seconds = 0;
};

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The ten best and the ten worst of all results, in list order.
void Expected(std::vector<Ranked>& fame, std::vector<Ranked>& shame) {
  std::vector<Ranked> all;
  for (int c = 0; c < Copies; ++c)
    for (int r = 0; r < ResultsPerCopy; ++r)
      all.push_back({raceName(c, r), raceScore(c, r, Copies, ResultsPerCopy)});
  std::sort(all.begin(), all.end(),
            [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  fame.assign(all.begin(), all.begin() + 10);
  shame.assign(all.rbegin(), all.rbegin() + 10);
}

RaceReport Race(const std::string& mode) {
  Folder folder;
  RaceReport report;
  Outcome made = RunDriver({"title"}, folder.path());
  EXPECT_EQ(made.exitCode, 0) << made.err;

  std::vector<Process> copies;
  for (int c = 0; c < Copies; ++c) {
    const std::string step = "race:" + std::to_string(c) + ":" + std::to_string(Copies) + ":" +
                             std::to_string(ResultsPerCopy) + ":" + mode;
    copies.push_back(Start({DriverPath(), step}, folder.path(), true));
  }
  // All copies have loaded the hall of fame before any enters a result.
  const double waitUntil = Now() + 20;
  for (Process& p : copies)
    while (ReadBytes(p.outFile).find("race: loaded") == std::string::npos && Now() < waitUntil)
      ::usleep(1000);
  const double start = Now();
  for (Process& p : copies) CloseInput(p);
  for (Process& p : copies) report.outcomes.push_back(Finish(p, RaceTimeLimitMs));
  report.seconds = Now() - start;

  report.file = ReadBytes(folder.at(HofFileName));
  std::vector<Ranked> fame, shame;
  Expected(fame, shame);
  report.ranking = static_cast<int>(fame.size() + shame.size());
  if (report.file.size() != HofRecordSize) {
    report.lost = report.ranking;
    return report;
  }
  HofFile hof;
  hofFromBytes(reinterpret_cast<const uint8_t*>(report.file.data()), hof);
  const HofTable& table = hof.tables[hofTableOf(RaceTestSize)];
  report.inOrder = true;
  for (int i = 0; i < 10; ++i) {
    const Ranked* lists[2] = {&fame[i], &shame[i]};
    const int slots[2] = {1 + i, 11 + i};
    for (int l = 0; l < 2; ++l) {
      const bool same = hofName(table, slots[l]) == lists[l]->name &&
                        hofScore(table, slots[l]) == lists[l]->score;
      report.inOrder = report.inOrder && same;
      bool present = false;
      for (int s = l * 10 + 1; s <= l * 10 + 10; ++s)
        present = present || hofName(table, s) == lists[l]->name;
      if (!present) ++report.lost;
    }
  }
  return report;
}

std::string Figure(const std::string& mode, const RaceReport& r) {
  int failed = 0;
  int entries = 0;
  for (const Outcome& o : r.outcomes) {
    failed += o.exitCode != 0;
    const size_t at = o.out.find(" made ");
    if (at != std::string::npos) entries += std::atoi(o.out.c_str() + at + 6);
  }
  return mode + ": " + std::to_string(Copies) + " copies x " + std::to_string(ResultsPerCopy) +
         " results, " + std::to_string(entries) + " entries tried, " +
         std::to_string(r.ranking - r.lost) + " of " + std::to_string(r.ranking) +
         " ranking entries present (" + std::to_string(r.lost) + " lost), file " +
         std::to_string(r.file.size()) + " bytes, " + std::to_string(failed) + " copies failed, " +
         std::to_string(r.seconds).substr(0, 4) + " s";
}

TEST(ReliabilityLoad, EveryRankingEntryOfManyGamesAtOnceIsKept) {
  const RaceReport r = Race("locked");
  std::cout << "[figure] load " << Figure("locked", r) << std::endl;
  for (size_t c = 0; c < r.outcomes.size(); ++c) {
    EXPECT_EQ(r.outcomes[c].exitCode, 0)
        << "copy " << c << ": " << r.outcomes[c].describe() << " " << r.outcomes[c].err;
  }
  EXPECT_EQ(r.file.size(), HofRecordSize);
  EXPECT_EQ(r.lost, 0);
  EXPECT_TRUE(r.inOrder) << "both lists hold the ten best and the ten worst, in order";
}

TEST(ReliabilityLoad, WithoutTheLockTheSameRunLosesEntries) {
  // The write-back as it was before the lock: each game writes back the
  // table it loaded, with only its own entries added.
  const RaceReport held = Race("held");
  std::cout << "[figure] load control " << Figure("held table, no lock", held) << std::endl;
  EXPECT_GT(held.lost, 0) << "the check above would notice lost entries";
  EXPECT_EQ(held.file.size(), HofRecordSize);
  // Reading the file again without the lock narrows the gap but does not
  // close it; its losses depend on timing, so they are only reported.
  const RaceReport reread = Race("reread");
  std::cout << "[figure] load control " << Figure("re-read, no lock", reread) << std::endl;
}

}  // namespace
}  // namespace snm::reliability

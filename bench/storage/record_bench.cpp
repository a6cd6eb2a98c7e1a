// The record view's reads on a year of a five-class teacher's record: about
// 1 000 000 entries, generated once into the folder given (a file kept there
// for later runs). Times the store's open against an empty file's, the record
// view's reads (the class's newest page, its days for the last 30 days and
// the month, and each member's totals) and a member's newest page, and the memory those reads take;
// for reference, a year's days and the whole class read as LoadRecord does.
// Usage:
//   quilvane_record_bench [folder for the database]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record_pages.h"
#include "record_store.h"
#include "roster_store.h"
#include "storage_support.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kClasses = 5, kMembers = 40, kRounds = 15;
// 204 000 awards over the last year, the classes in turn; every tenth award of
// a class goes to all 40 members: 999 600 entries.
constexpr int kAwards = 204'000;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The process's resident and peak resident memory, in MiB.
double statusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  return 0;
}

std::string memberId(int c, int m) {
  return "9b2c4f1e-5d0a-4c57-8e1f-" + std::to_string(100000000000 + std::int64_t{c} * 10000 + m);
}

// The record written straight into the tables, as a year of awards leaves it,
// without the record view's indexes and the kept totals, which the store's
// next open makes from it (as it does for a file from before them).
bool generate(const std::string& path, std::int64_t nowMs) {
  {
    auto store = quilvane::openStore(path);
    if (!store) return false;
    if (!quilvane::saveSnapshot(*store.value(), quilvane::testing::sampleRoster(kClasses, kMembers),
                                0))
      return false;
  }
  quilvane::testing::RawDatabase raw(path);
  std::string members = "INSERT INTO record_members (who, member_id, member_name) VALUES ";
  for (int c = 0; c < kClasses; ++c)
    for (int m = 0; m < kMembers; ++m)
      members += (c + m > 0 ? ",(" : "(") + std::to_string(c * kMembers + m + 1) + ",'" +
                 memberId(c, m) + "','学生" + std::to_string(m + 1) + "')";
  const std::string start = std::to_string(nowMs - 365 * kDayMs);
  const std::string step = std::to_string(365 * kDayMs / kAwards);
  const std::string script =
      "DROP INDEX record_awards_by_class; DROP INDEX record_items_by_award;"
      "DROP TABLE record_totals;"
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;" +
      members +
      ";"
      "WITH RECURSIVE a(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM a WHERE n < " +
      std::to_string(kAwards - 1) +
      ") INSERT INTO record_awards (seq, at_ms, time, class_id, class_name, kind, reason)"
      " SELECT n + 1, " +
      start + " + n * " + step + ", strftime('%Y-%m-%dT%H:%M:%S+08:00', (" + start + " + n * " +
      step +
      ") / 1000 + 28800, 'unixepoch'), 'class-' || (n % 5), '三年级' || (n % 5 + 1) || '班',"
      " 'award', '' FROM a;"
      "WITH RECURSIVE a(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM a WHERE n < " +
      std::to_string(kAwards - 1) +
      "), p(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM p WHERE k < 39)"
      " INSERT INTO record_items (id, award, pos, who, amount, reason, revokes)"
      " SELECT printf('%012x-%04x', n, k), n + 1, k, (n % 5) * 40 + ((n / 5 + k) % 40) + 1,"
      " 1 + k % 3, NULL, NULL FROM a, p WHERE k = 0 OR (n / 5) % 10 = 0;"
      "COMMIT;";
  const std::string error = raw.exec(script);
  if (!error.empty()) std::fprintf(stderr, "generating the record: %s\n", error.c_str());
  return error.empty();
}

// Median milliseconds of `rounds` opens of the store at `path`.
double timeOpen(const std::string& path) {
  std::vector<double> samples;
  for (int round = 0; round < kRounds; ++round) {
    const auto begin = Clock::now();
    auto store = quilvane::openStore(path);
    samples.push_back(millis(Clock::now() - begin));
    if (!store) return 1e9;
  }
  return median(samples);
}

bool report(const char* what, double figure, const char* unit, double goal) {
  const bool met = figure <= goal;
  std::printf("%-58s %9.1f %s  (goal <= %.0f %s: %s)\n", what, figure, unit, goal, unit,
              met ? "met" : "MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("build/bench-record");
  fs::create_directories(folder);
  const std::string path = (folder / "record-1m.sqlite").string();
  const std::string empty = (folder / "empty.sqlite").string();
  const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  fs::remove(path);
  fs::remove(empty);
  const auto generating = Clock::now();
  if (!generate(path, nowMs)) return 1;
  std::printf("generated %d awards in %.1f s\n", kAwards, millis(Clock::now() - generating) / 1000);

  // The first open after the upgrade makes the two indexes, once.
  const auto first = Clock::now();
  if (!quilvane::openStore(path)) return 1;
  std::printf("%-58s %9.1f ms  (once)\n", "first open, making the record view's indexes and totals",
              millis(Clock::now() - first));
  if (!quilvane::openStore(empty)) return 1;

  bool met = true;
  const double emptyOpen = timeOpen(empty), bigOpen = timeOpen(path);
  std::printf("%-58s %9.1f ms\n", "open of a file without a record (median)", emptyOpen);
  met &= report("open with the year's record, over the empty file's (median)", bigOpen - emptyOpen,
                "ms", 20);

  auto opened = quilvane::openStore(path);
  if (!opened) return 1;
  quilvane::BoardStore& store = *opened.value();
  const std::int64_t entries = quilvane::testing::RawDatabase(path).count("record_items");
  std::printf("entries in the record: %lld\n", static_cast<long long>(entries));

  const double rssBefore = statusMiB("VmRSS:");
  std::vector<double> views, members;
  std::size_t shown = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto begin = Clock::now();
    quilvane::RecordPageQuery newest;
    newest.classId = "class-2";
    auto page = quilvane::loadRecordPage(store, newest);
    // The 30-day chart, and the days of this week and month (at most 31 days).
    auto chart = quilvane::loadRecordDays(store, "class-2", nowMs - 30 * kDayMs, nowMs + kDayMs);
    auto month = quilvane::loadRecordDays(store, "class-2", nowMs - 31 * kDayMs, nowMs + kDayMs);
    // Each member's sums: today, this week, this month and the whole record.
    auto totals = quilvane::loadRecordTotals(
        store, {"class-2", nowMs - kDayMs, nowMs - 7 * kDayMs, nowMs - 31 * kDayMs});
    views.push_back(millis(Clock::now() - begin));
    if (!page || !chart || !month || !totals) return 1;
    shown += page.value().entries.size() + month.value().size();

    const auto asked = Clock::now();
    quilvane::RecordPageQuery one;
    one.classId = "class-2";
    one.memberId = memberId(2, 7);
    auto history = quilvane::loadRecordPage(store, one);
    members.push_back(millis(Clock::now() - asked));
    if (!history) return 1;
    shown += history.value().entries.size();
  }
  const double grown = statusMiB("VmHWM:") - rssBefore;
  std::printf("(%zu entries and days read)\n", shown);
  met &= report("record view: newest 100, days of 30 days and the month, totals", median(views),
                "ms", 300);
  met &= report("member history: the member's newest 100", median(members), "ms", 100);
  met &= report("memory those reads took (peak resident over before)", grown, "MiB", 100);

  // An award to one member and its undo, in turns: the undo's check reads the
  // member's newest change, not the class's record.
  {
    const quilvane::RosterState roster = quilvane::testing::sampleRoster(kClasses, kMembers);
    std::int64_t revision = quilvane::loadSnapshot(store).value().revision;
    std::vector<double> awards, undos;
    for (int round = 0; round < kRounds; ++round) {
      quilvane::RecordEntry entry{"bench-" + std::to_string(round),
                                  "2027-01-05T10:00:00+08:00",
                                  "class-2",
                                  "三年级3班",
                                  memberId(2, 7),
                                  "学生8",
                                  2,
                                  "award",
                                  "",
                                  std::nullopt};
      auto begin = Clock::now();
      auto given = quilvane::saveAward(store, roster, revision, {entry});
      awards.push_back(millis(Clock::now() - begin));
      if (!given) return 1;
      revision = given.value();
      entry.id += "-undo";
      entry.kind = "undo";
      entry.amount = -2;
      begin = Clock::now();
      auto undone = quilvane::saveAward(store, roster, revision, {entry});
      undos.push_back(millis(Clock::now() - begin));
      if (!undone) {
        std::fprintf(stderr, "undo refused: %s\n", undone.error().c_str());
        return 1;
      }
      revision = undone.value();
    }
    std::printf("%-58s %9.1f ms\n", "an award to one member (median)", median(awards));
    met &= report("its undo, over the award's (median)", median(undos) - median(awards), "ms", 5);
  }

  // For reference (no goal): the days of the whole year, and the whole class as
  // LoadRecord reads it.
  const auto year = Clock::now();
  if (!quilvane::loadRecordDays(store, "class-2", nowMs - 366 * kDayMs, nowMs + kDayMs)) return 1;
  std::printf("%-58s %9.1f ms\n", "for reference: days of the whole year",
              millis(Clock::now() - year));
  const double beforeWhole = statusMiB("VmRSS:");
  const auto whole = Clock::now();
  auto record = quilvane::loadRecord(store, "class-2");
  if (!record) return 1;
  std::printf("%-58s %9.1f ms, %zu entries, +%.0f MiB\n", "for reference: LoadRecord of the class",
              millis(Clock::now() - whole), record.value().entries.size(),
              statusMiB("VmHWM:") - beforeWhole);

  if (!met) std::fprintf(stderr, "goal missed\n");
  return met ? 0 : 1;
}

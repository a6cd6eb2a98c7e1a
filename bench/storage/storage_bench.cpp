// Times the codec on a large and a typical document, a saveSnapshot against
// a bare UPDATE with the same pragmas on the same file, and an award's save with
// its record entries against a saveSnapshot, each taken in turns so that both
// see the same disk. Usage: quilvane_storage_bench [folder for the database]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "record_store.h"
#include "roster_codec.h"
#include "roster_store.h"
#include "roster_validation.h"
#include "storage_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using quilvane::RosterState;

// Each figure is taken from a list of samples by summarise. Nothing here keeps the sample count,
// so callers print that from their own list.
struct Stats {
  double median, p90, mean;  // microseconds
};

// Takes the list by value, so sorting leaves the caller's order alone. The percentiles are plain
// picks without interpolation: of 300 samples the median is index 150 and p90 index 270. The list
// must not be empty, since both picks index into it and the mean divides by its size.
Stats summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], sum / samples.size()};
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Fails on any of three grounds: text that does not decode, text that decodes to no document, and
// a document that validation refuses. The sink collects the encoded sizes so that the encoding has
// a result that is used and cannot be dropped as dead work.
bool codecRound(const std::string& encoded, std::size_t& sink) {
  auto decoded = quilvane::decodeRoster(encoded);
  if (!decoded || !decoded.value() || !quilvane::validateRoster(*decoded.value())) return false;
  sink += quilvane::encodeCompact(*decoded.value()).size();
  return true;
}

// What a save adds to the UPDATE before it reaches the database.
void benchValidateEncode(const RosterState& state) {
  // Runs for a fixed second rather than a fixed number of rounds. The printed label is fixed text,
  // so it holds only for the sampleRoster(3, 40) that main passes in.
  std::vector<double> samples;
  std::size_t sink = 0;
  const auto until = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < until) {
    const auto start = Clock::now();
    if (quilvane::validateRoster(state)) sink += quilvane::encodeCompact(state).size();
    // The sample is kept whether or not validation passed; the sink tells the two apart
    // afterwards, because it grows only when something was encoded.
    samples.push_back(micros(Clock::now() - start));
  }
  // If the sink is still 0, no run got past validation, and the line then reports 0 runs instead
  // of the number of samples.
  const Stats s = summarise(samples);
  std::printf(
      "validate+encode        %-22s                median %9.1f us  p90 %9.1f us  (%zu runs)\n",
      "3 classes x 40 members", s.median, s.p90, sink ? samples.size() : 0);
}

// Returns 0 or 1 so that main can OR the outcomes together. The document is encoded once, outside
// the timing, and every round starts from that same text.
int benchCodec(const char* label, const RosterState& state) {
  const std::string encoded = quilvane::encodeCompact(state);
  std::vector<double> samples;
  std::size_t sink = 0;
  const auto until = Clock::now() + std::chrono::seconds(2);
  // The two seconds set the length for a small document, the minimum of 20 for a large one: at 150
  // ms a round the time would allow only about 14 samples, too few for a useful p90.
  while (Clock::now() < until || samples.size() < 20) {
    const auto start = Clock::now();
    if (!codecRound(encoded, sink)) {
      std::fprintf(stderr, "%s: the document does not survive the codec\n", label);
      return 1;
    }
    samples.push_back(micros(Clock::now() - start));
  }
  const Stats s = summarise(samples);
  // Bytes per microsecond are the same number as megabytes per second, so no factor is needed: 1
  // 000 000 bytes in a median of 5000 us print as 200 MB/s.
  std::printf(
      "decode+validate+encode %-22s %8zu bytes  median %9.1f us  p90 %9.1f us  (%zu runs, %.0f "
      "MB/s)\n",
      label, encoded.size(), s.median, s.p90, samples.size(), encoded.size() / s.median);
  return sink == 0;
}

// A save may cost at most this much more than the bare UPDATE it performs.
constexpr double kGoalRatio = 1.2;

// Two connections write to the same row of the same file in turn, one through saveSnapshot and one
// through a bare statement. Returns 0 only if every write succeeded and the ratio of the medians
// is within kGoalRatio.
int benchSaves(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "bench.sqlite").string();
  // A file left by an earlier run would carry its own revision, and the count below starts at 0,
  // so the first guarded update would match no row.
  std::filesystem::remove(path);
  auto store = quilvane::openStore(path);
  if (!store) {
    std::fprintf(stderr, "openStore: %s\n", store.error().c_str());
    return 1;
  }
  // The bare writer: its own connection with the store's pragmas and a statement
  // prepared once, binding an already encoded payload.
  quilvane::testing::RawDatabase bare(path);
  if (!bare.exec("PRAGMA busy_timeout = 4000; PRAGMA journal_mode = DELETE; PRAGMA synchronous = "
                 "FULL;")
           .empty())
    return 1;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(
      bare.handle(),
      "UPDATE roster SET payload = ?, revision = revision + 1 WHERE id = 1 AND revision = ?", -1,
      &update, nullptr);
  const RosterState typical = quilvane::testing::sampleRoster(3, 40);
  const std::string payload = quilvane::encodeCompact(typical);

  constexpr int kWarmUp = 10, kRounds = 300;
  // Shared by both writers. Each update names the revision it expects and raises it by one, so
  // whoever writes next must know the number the other one left behind.
  std::int64_t revision = 0;
  std::vector<double> saves, bares;
  // A negative time marks a failure, which no measured time can be. The message is printed here,
  // so the loop only has to stop.
  auto timeSave = [&]() -> double {
    const auto start = Clock::now();
    auto saved = quilvane::saveSnapshot(*store.value(), typical, revision);
    const double took = micros(Clock::now() - start);
    if (!saved) {
      std::fprintf(stderr, "saveSnapshot: %s\n", saved.error().c_str());
      return -1;
    }
    revision = saved.value();
    return took;
  };
  auto timeBare = [&]() -> double {
    const auto start = Clock::now();
    // SQLITE_STATIC makes SQLite use the payload's own memory instead of a copy, so the string
    // must stay unchanged for as long as the statement is in use.
    sqlite3_bind_text(update, 1, payload.data(), static_cast<int>(payload.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, revision);
    const int step = sqlite3_step(update);
    // A statement that has been stepped must be reset before it can take new bindings, so this
    // belongs to the cost of each round and falls inside the timing.
    sqlite3_reset(update);
    const double took = micros(Clock::now() - start);
    // An UPDATE whose revision does not match still ends in SQLITE_DONE, only with no row changed.
    // The count of changes is what reveals it.
    if (step != SQLITE_DONE || sqlite3_changes(bare.handle()) != 1) {
      std::fprintf(stderr, "bare UPDATE: %s\n", sqlite3_errmsg(bare.handle()));
      return -1;
    }
    ++revision;
    return took;
  };
  for (int round = 0; round < kWarmUp + kRounds; ++round) {
    // Take turns at going first, so neither profits from the other's writes.
    double save, plain;
    if (round % 2 == 0) {
      save = timeSave();
      plain = timeBare();
    } else {
      plain = timeBare();
      save = timeSave();
    }
    if (save < 0 || plain < 0) return 1;
    // The first 10 rounds run like the rest but are not recorded, which leaves 300 samples for
    // each writer out of 310 rounds.
    if (round >= kWarmUp) {
      saves.push_back(save);
      bares.push_back(plain);
    }
  }
  sqlite3_finalize(update);
  const Stats s = summarise(saves), b = summarise(bares);
  std::printf("saveSnapshot 3x40 (%zu bytes)   median %8.1f us  p90 %8.1f us  mean %8.1f us\n",
              payload.size(), s.median, s.p90, s.mean);
  std::printf("bare UPDATE, same pragmas       median %8.1f us  p90 %8.1f us  mean %8.1f us\n",
              b.median, b.p90, b.mean);
  // Only the medians decide, so a few slow syncs cannot fail the run; the mean ratio is printed
  // for information. Medians of 1150 us and 1000 us give 1.15, which meets the goal of 1.2.
  const bool met = s.median / b.median <= kGoalRatio;
  std::printf(
      "ratio saveSnapshot / bare UPDATE: median %.3f, mean %.3f (goal: median <= %.1f, %s), %d "
      "rounds on %s\n",
      s.median / b.median, s.mean / b.mean, kGoalRatio, met ? "met" : "MISSED", kRounds,
      folder.c_str());
  std::filesystem::remove(path);
  return met ? 0 : 1;
}

// Ids as the page makes them (record.h): UUID version 7, the first 48 bits the
// Unix milliseconds, the rest random; kUuid4 makes version 4 (all random) for
// comparison, whose inserts land at random places in the record's id index.
bool kUuid4 = false;
// Fills a template: each 't' takes the next hex digit of the time, each 'x' a random one, and the
// dashes and the fixed version and variant digits stay. For 1798000000000 ms the id begins
// 01a2a126-bc00-7.
std::string recordId(std::mt19937_64& random, std::int64_t millis) {
  static const char* const kHex = "0123456789abcdef";
  std::string id =
      kUuid4 ? "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx" : "tttttttt-tttt-7xxx-8xxx-xxxxxxxxxxxx";
  // Twelve digits of four bits make 48 bits, so the highest digit sits at bit 44 and the shift
  // reaches 0 at the last 't'.
  int shift = 44;
  for (char& c : id) {
    if (c == 'x') c = kHex[random() % 16];
    if (c == 't') {
      c = kHex[(millis >> shift) & 15];
      shift -= 4;
    }
  }
  return id;
}

// Builds entries for the first class only, which must exist and have at least one member, as the
// index below is taken modulo the member count. A count of 0 gives an empty list.
std::vector<quilvane::RecordEntry> awardEntries(const RosterState& board, int count,
                                                std::int64_t second, std::mt19937_64& random) {
  std::vector<quilvane::RecordEntry> entries;
  const auto& cls = board.classes->at(0);
  char time[32];
  // The day wraps after 28, so the date stays valid however far the counter runs. Second 90061
  // becomes 2026-12-02T01:01:01+08:00.
  std::snprintf(time, sizeof time, "2026-12-%02dT%02d:%02d:%02d+08:00",
                static_cast<int>(1 + (second / 86400) % 28), static_cast<int>((second / 3600) % 24),
                static_cast<int>((second / 60) % 60), static_cast<int>(second % 60));
  for (int k = 0; k < count; ++k) {
    // Starts again at the first member when the count exceeds the class: a batch of 1000 over 40
    // members gives each of them 25 entries.
    const quilvane::Member& member = cls.members->at(k % cls.members->size());
    // Each second has 1000 milliseconds to itself and k stays below 1000 in every batch made here,
    // so no two entries share a time in their ids and later batches sort after earlier ones.
    entries.push_back({recordId(random, 1798000000000 + second * 1000 + k), time, cls.id, cls.name,
                       member.id, member.name, 1, "award", "", std::nullopt});
  }
  return entries;
}

// A desktop save with its entries (one member: 1 entry; a selection of 40: 40)
// against the same save without, with 100 000 entries already in the record.
int benchAwards(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "bench-record.sqlite").string();
  std::filesystem::remove(path);
  auto store = quilvane::openStore(path);
  if (!store) {
    std::fprintf(stderr, "openStore: %s\n", store.error().c_str());
    return 1;
  }
  const RosterState typical = quilvane::testing::sampleRoster(3, 40);
  // The fixed seed gives the same sequence of random digits on every run, so runs can be compared.
  std::mt19937_64 random(42);
  std::int64_t revision = 0, second = 0;
  constexpr int kRecorded = 100000, kBatch = 1000;
  // Fills the record in 100 saves of 1000 entries. Each save hands on the revision it returned,
  // since the next one must name it.
  for (int filled = 0; filled < kRecorded; filled += kBatch) {
    auto saved = quilvane::saveAward(*store.value(), typical, revision,
                                     awardEntries(typical, kBatch, second++, random));
    if (!saved) {
      std::fprintf(stderr, "filling the record: %s\n", saved.error().c_str());
      return 1;
    }
    revision = saved.value();
  }

  constexpr int kWarmUp = 10, kRounds = 300;
  std::vector<double> plain, one, forty;
  auto timed = [&](int entries) -> double {
    // The batch is made before the clock starts, so that generating ids is not counted as part of
    // the save.
    const auto batch = awardEntries(typical, entries, second++, random);
    const auto start = Clock::now();
    auto saved = entries == 0 ? quilvane::saveSnapshot(*store.value(), typical, revision)
                              : quilvane::saveAward(*store.value(), typical, revision, batch);
    const double took = micros(Clock::now() - start);
    if (!saved) {
      std::fprintf(stderr, "save with %d entries: %s\n", entries, saved.error().c_str());
      return -1;
    }
    revision = saved.value();
    return took;
  };
  // The two arrays run in parallel: the samples for kinds[i] entries go to the list at samples[i].
  const int kinds[3] = {0, 1, 40};
  std::vector<double>* samples[3] = {&plain, &one, &forty};
  for (int round = 0; round < kWarmUp + kRounds; ++round) {
    // Each kind goes first in turn, so none profits from the others' writes.
    for (int turn = 0; turn < 3; ++turn) {
      // Round 0 takes the kinds in the order 0, 1, 2, round 1 in the order 1, 2, 0 and round 2 in
      // the order 2, 0, 1.
      const int which = (round + turn) % 3;
      const double took = timed(kinds[which]);
      if (took < 0) return 1;
      if (round >= kWarmUp) samples[which]->push_back(took);
    }
  }
  const Stats p = summarise(plain), a1 = summarise(one), a40 = summarise(forty);
  std::printf(
      "saveSnapshot 3x40, %d entries in the record  median %8.1f us  p90 %8.1f us  mean %8.1f us\n",
      kRecorded, p.median, p.p90, p.mean);
  std::printf(
      "saveAward, 1 entry                          median %8.1f us  p90 %8.1f us  mean %8.1f us\n",
      a1.median, a1.p90, a1.mean);
  std::printf(
      "saveAward, 40 entries                       median %8.1f us  p90 %8.1f us  mean %8.1f us\n",
      a40.median, a40.p90, a40.mean);
  const double ratio1 = a1.median / p.median, ratio40 = a40.median / p.median;
  std::printf(
      "ratio saveAward / saveSnapshot: 1 entry %.3f, 40 entries %.3f (goal <= 1.3 for both), %d "
      "rounds\n",
      ratio1, ratio40, kRounds);
  // For reference (no goal): the whole record read back, as the record view does.
  const auto loadStart = Clock::now();
  // Every entry was written under this first class, so the query covers the whole record: the 100
  // 000 filled in, plus 41 for each of the 310 rounds, 112 710 in all.
  auto loaded = quilvane::loadRecord(*store.value(), typical.classes->at(0).id);
  const double loadMs = micros(Clock::now() - loadStart) / 1000;
  if (!loaded) {
    std::fprintf(stderr, "loadRecord: %s\n", loaded.error().c_str());
    return 1;
  }
  std::printf("loadRecord, %zu entries of one class                 %8.1f ms\n",
              loaded.value().entries.size(), loadMs);
  std::filesystem::remove(path);
  if (ratio1 > 1.3 || ratio40 > 1.3) {
    std::fprintf(
        stderr,
        "goal missed: an award's save with its entries takes more than 1.3 x a save without\n");
    return 1;
  }
  return 0;
}

}  // namespace

// The folder is the first argument, so choosing "uuid4" as the second requires naming a folder
// too. The outcomes are ORed together, so a missed goal or an error does not keep the later
// benchmarks from running, and the exit code is 1 if any of them failed.
int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "build/bench-storage";
  kUuid4 = argc > 2 && std::string(argv[2]) == "uuid4";
  int failed = 0;
  failed |= benchCodec("10000 members, 1 class", quilvane::testing::sampleRoster(1, 10000));
  failed |= benchCodec("3 classes x 40 members", quilvane::testing::sampleRoster(3, 40));
  benchValidateEncode(quilvane::testing::sampleRoster(3, 40));
  failed |= benchSaves(folder);
  failed |= benchAwards(folder);
  return failed;
}

// Times a save on a board with groups against the same save on one without:
// an award's save (one entry) on a file whose group tables hold a book (the
// page sends no book when it has not changed), and an award's save that
// carries a changed book (SaveBoard), each against the award's save on a file
// without groups, taken in turns so that all see the same disk. A shared disk
// makes one save's time swing by far more than the 10 % asked about, so each
// round's saves are compared with each other and the goal is read from the
// median of those ratios.
// Usage: quilvane_group_bench [folder for the databases]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "group_store.h"
#include "record_store.h"
#include "roster_store.h"
#include "storage_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using quilvane::GroupBook;
using quilvane::RosterState;

// A save with the group tables present may cost at most this much more.
constexpr double kGoalRatio = 1.1;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Every class in 8 groups of 5 (the 3 x 40 board), two members absent each;
// `turn` moves one member of the first class to the next group, so the book
// differs from the one stored.
GroupBook bookOf(const RosterState& board, int turn) {
  GroupBook book;
  book.absent.day = "2027-01-05";
  for (const auto& klass : *board.classes) {
    const std::size_t first = book.groups.size();
    for (int g = 0; g < 8; ++g)
      book.groups.push_back({klass.id + "-g" + std::to_string(g),
                             klass.id,
                             "第" + std::to_string(g + 1) + "组",
                             "#3b7dd8",
                             {}});
    for (std::size_t m = 0; m < klass.members->size(); ++m) {
      const std::size_t shift = &klass == &board.classes->front() && m == 0 ? turn : 0;
      book.groups[first + (m / 5 + shift) % 8].members.push_back(klass.members->at(m).id);
    }
    book.absent.members.push_back(klass.members->at(1).id);
    book.absent.members.push_back(klass.members->at(2).id);
  }
  return book;
}

quilvane::RecordEntry entryFor(const RosterState& board, int n) {
  const auto& klass = board.classes->front();
  const auto& member = klass.members->at(n % klass.members->size());
  return {"e-" + std::to_string(n),
          "2027-01-05T09:00:00+08:00",
          klass.id,
          klass.name,
          member.id,
          member.name,
          1,
          "award",
          "",
          std::nullopt};
}

struct Board {
  quilvane::BoardStorePtr store;
  RosterState roster = quilvane::testing::sampleRoster(3, 40);
  std::int64_t revision = 0;
};

bool open(Board& board, const std::string& path) {
  std::filesystem::remove(path);
  auto store = quilvane::openStore(path);
  if (!store) {
    std::fprintf(stderr, "openStore: %s\n", store.error().c_str());
    return false;
  }
  board.store = std::move(store).value();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "build/bench-groups";
  std::filesystem::create_directories(folder);
  Board plain, grouped;
  if (!open(plain, (folder / "plain.sqlite").string()) ||
      !open(grouped, (folder / "grouped.sqlite").string()))
    return 1;
  {
    auto saved =
        quilvane::saveBoard(*grouped.store, grouped.roster, 0, {}, bookOf(grouped.roster, 0));
    if (!saved) {
      std::fprintf(stderr, "saveBoard: %s\n", saved.error().c_str());
      return 1;
    }
    grouped.revision = saved.value();
  }
  int n = 0;
  // 0: the plain board's award save; 1: the grouped board's, no book; 2: with a changed book.
  const auto timed = [&](int kind) -> double {
    Board& board = kind == 0 ? plain : grouped;
    const std::vector<quilvane::RecordEntry> entries = {entryFor(board.roster, ++n)};
    board.roster.classes->front().members->at(n % 40).score += 1;
    const GroupBook book = bookOf(board.roster, n);
    const auto start = Clock::now();
    auto saved =
        kind == 2 ? quilvane::saveBoard(*board.store, board.roster, board.revision, entries, book)
                  : quilvane::saveAward(*board.store, board.roster, board.revision, entries);
    const double took = micros(Clock::now() - start);
    if (!saved) {
      std::fprintf(stderr, "save %d: %s\n", kind, saved.error().c_str());
      return -1;
    }
    board.revision = saved.value();
    return took;
  };
  constexpr int kWarmUp = 10, kRounds = 400;
  std::vector<double> samples[3], presentRatios, carriedRatios;
  for (int round = 0; round < kWarmUp + kRounds; ++round) {
    double took[3];
    for (int turn = 0; turn < 3; ++turn) {
      const int kind = (round + turn) % 3;
      took[kind] = timed(kind);
      if (took[kind] < 0) return 1;
    }
    if (round < kWarmUp) continue;
    for (int kind = 0; kind < 3; ++kind) samples[kind].push_back(took[kind]);
    presentRatios.push_back(took[1] / took[0]);
    carriedRatios.push_back(took[2] / took[0]);
  }
  const double present = median(presentRatios), carried = median(carriedRatios);
  std::printf("award save, no groups                 median %8.1f us\n", median(samples[0]));
  std::printf("award save, group tables present      median %8.1f us  ratio %.3f\n",
              median(samples[1]), present);
  std::printf("award save carrying a changed book    median %8.1f us  ratio %.3f\n",
              median(samples[2]), carried);
  // The goal is the board's everyday save; a save that changes the groups
  // themselves is shown beside it for reference.
  const bool met = present <= kGoalRatio;
  std::printf(
      "goal: the median of the rounds' ratios with the tables present <= %.1f (%s), %d"
      " rounds on %s\n",
      kGoalRatio, met ? "met" : "MISSED", kRounds, folder.c_str());
  std::filesystem::remove_all(folder);
  return met ? 0 : 1;
}

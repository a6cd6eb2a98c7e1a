#pragma once
// One round of the kill -9 tests (POSIX only): a child process writes to the
// store and reports each revision it has stored on a pipe; the round kills it
// at a random moment and says which revision was acknowledged last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "roster_store.h"

namespace quilvane::testing {

// Runs `work(report)` in a child (it never returns; it writes each stored
// revision as an int64 to the file descriptor `report`), kills the child with
// SIGKILL after 2 to 40 ms, and gives the last revision it reported, or
// `acknowledged` when it reported none. Nothing on a failure of the round
// itself, which is recorded as a test failure.
inline std::optional<std::int64_t> killWhileWriting(const std::function<void(int report)>& work,
                                                    std::mt19937& random,
                                                    std::int64_t acknowledged) {
  std::uniform_int_distribution<int> delayMicros(2000, 40000);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    work(pipeEnds[1]);
    _exit(7);  // work never returns
  }
  close(pipeEnds[1]);
  std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
  const bool killed = kill(child, SIGKILL) == 0;
  int status = 0;
  const bool waited = waitpid(child, &status, 0) == child;
  std::int64_t reported = 0;
  while (read(pipeEnds[0], &reported, sizeof reported) == sizeof reported) acknowledged = reported;
  close(pipeEnds[0]);
  if (!killed || !waited || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    ADD_FAILURE() << "child ended by itself, status " << status;
    return std::nullopt;
  }
  return acknowledged;
}

// The child's side: opens the store at `path` and stores revision after
// revision for ever, reporting each on `report`. `next(store, revision,
// loaded)` makes one write that names `revision` (the snapshot loaded at the
// start is handed along) and gives the new revision. Exits with a status of its
// own when anything fails.
using NextWrite =
    std::function<Result<std::int64_t>(BoardStore&, std::int64_t revision, const Snapshot& loaded)>;

[[noreturn]] inline void writeUntilKilled(const std::string& path, int report,
                                          const NextWrite& next) {
  Result<BoardStorePtr> store = openStore(path);
  if (!store) _exit(3);
  Result<Snapshot> loaded = loadSnapshot(*store.value());
  if (!loaded) _exit(4);
  std::int64_t revision = loaded.value().revision;
  for (;;) {
    Result<std::int64_t> saved = next(*store.value(), revision, loaded.value());
    if (!saved) {
      std::fprintf(stderr, "write failed: %s\n", saved.error().c_str());
      _exit(5);
    }
    revision = saved.value();
    if (write(report, &revision, sizeof revision) != sizeof revision) _exit(6);
  }
}

}  // namespace quilvane::testing

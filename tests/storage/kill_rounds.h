#pragma once
// One round of the kill -9 tests (POSIX only): a child process writes to the
// store and reports each revision it has stored on a pipe; the round kills it
// at a random moment and says which revision was acknowledged last.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace quilvane::testing {

// Runs `work(report)` in a child (it never returns; it writes each stored
// revision as an int64 to the file descriptor `report`), kills the child with
// SIGKILL after 2 to 40 ms, and gives the last revision it reported, or
// `acknowledged` when it reported none. Nothing on a failure of the round
// itself, which is recorded as a test failure.
inline std::optional<std::int64_t> killWhileWriting(const std::function<void(int report)>& work,
                                                    std::mt19937& random, std::int64_t acknowledged) {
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

}  // namespace quilvane::testing

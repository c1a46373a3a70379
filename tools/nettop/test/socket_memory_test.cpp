/*
 * Checks that a process's byte totals carry over from one run to the next. account merges the
 * sockets open now with what is remembered for a pid and start time, while serialise and parse
 * carry that memory between runs as text. The cases cover closed sockets, reused pids, ended
 * processes, sums at the top of the 64-bit range and damaged text.
 */
#include "socket_memory.h"

#include <gtest/gtest.h>

#include <limits>


namespace tessellon::nettop {
namespace {

using Sockets = std::unordered_map<std::uint64_t, SocketBytes>;

struct Totals {
  std::uint64_t in, out;
  std::size_t sockets;
  bool operator==(const Totals&) const = default;
};

Totals totals(const ProcessTraffic& traffic) { return {traffic.bytes_in, traffic.bytes_out, traffic.sockets}; }

TEST(SocketMemory, TotalsKeepClosedSocketsWhileTheProcessLives) {
  // The rows build on each other, so their order matters. In the second, closed socket 1 still
  // gives 1000, socket 2 has grown to 600 and socket 3 adds 50: 1650 in. Once everything has
  // closed, inode 3 returning with 20 adds to that sum, giving 1670. A different start time under
  // the same pid begins again from nothing.
  const struct {
    const char* what;
    pid_t pid;
    std::uint64_t start;
    Sockets open;
    Totals expected;
  } runs[] = {
      {"two sockets", 7, 100, {{1, {1000, 10}}, {2, {500, 5}}}, {1500, 15, 2}},
      {"socket 1 closed, socket 3 opened", 7, 100, {{2, {600, 6}}, {3, {50, 1}}}, {1650, 17, 2}},
      {"everything closed", 7, 100, {}, {1650, 17, 0}},
      {"inode 3 again, with lower counts: a new socket", 7, 100, {{3, {20, 0}}}, {1670, 17, 1}},
      {"the pid reused by another process", 7, 999, {{4, {5, 5}}}, {5, 5, 1}},
  };
  SocketMemory memory;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    // Each run starts from what the previous one left in the file.
    memory = SocketMemory::parse(memory.serialise());
    EXPECT_EQ(totals(memory.account(run.pid, run.start, run.open)), run.expected);
  }
}

TEST(SocketMemory, ForgetsEndedProcessesAndKeepsNoEmptyOnes) {
  SocketMemory memory;
  memory.account(1, 10, {{1, {1, 1}}});
  memory.account(2, 20, {{2, {2, 2}}});
  memory.account(3, 30, {});  // no TCP traffic: nothing to remember
  // The callback returns true for a process that still runs. It gets the start time as well, since
  // a pid alone could belong to a later process.
  memory.forget_ended([](pid_t pid, std::uint64_t start) { return pid == 2 && start == 20; });
  ASSERT_EQ(memory.processes().size(), 1u);
  EXPECT_EQ(memory.processes().begin()->first, 2);
  // Socket 2 is no longer open, so its bytes stay in the totals while the socket count falls to 0.
  EXPECT_EQ(totals(SocketMemory::parse(memory.serialise()).account(2, 20, {})), (Totals{2, 2, 0}));
}

TEST(SocketMemory, TotalsNearTheTopStayThereInsteadOfWrapping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // In the text, a p line holds pid, start time and the closed sums in and out; an s line below it
  // holds an inode and its last counts. The first row's sum is 95 past the top: it must stop at
  // kMax, where plain unsigned addition would wrap to 94. The last row reaches kMax exactly,
  // without overflow.
  const struct {
    const char* what;
    const char* remembered;  // the state file before the run
    Sockets open;
    Totals expected;
  } cases[] = {
      {"closed sums near the top plus open sockets",
       "tessellon-nettop-memory 1\np 7 100 18446744073709551610 5\n", {{1, {100, 1}}}, {kMax, 6, 1}},
      {"a closed socket added to closed sums near the top",
       "tessellon-nettop-memory 1\np 7 100 18446744073709551615 18446744073709551615\ns 1 9 9\n", {}, {kMax, kMax, 0}},
      {"two open sockets near the top", "", {{1, {kMax - 1, 0}}, {2, {kMax - 1, 2}}}, {kMax, 2, 2}},
      {"just below the top", "", {{1, {kMax - 3, 0}}, {2, {3, 0}}}, {kMax, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocketMemory memory = SocketMemory::parse(c.remembered);
    EXPECT_EQ(totals(memory.account(7, 100, c.open)), c.expected);
  }
  // tally adds up without any memory and has to stop at the top in the same way.
  ProcessSockets process{7, {1, 2}};
  const ProcessTraffic tallied = tally(process, {{1, {kMax, kMax}}, {2, {1, 1}}});
  EXPECT_EQ(totals(tallied), (Totals{kMax, kMax, 2}));
}

TEST(SocketMemory, UnreadableTextGivesAnEmptyOrPartialMemory) {
  // A bad line costs no more than its own process: in the third row pid 1 is dropped with its
  // socket line, and pid 2 still counts, even with start time 0. A trailing space is enough to
  // reject a line. In the cut-off row the s line is incomplete, but process 4 remains.
  const struct {
    const char* what;
    const char* text;
    std::size_t processes;
  } cases[] = {
      {"empty", "", 0},
      {"another format", "something else\np 1 2 3 4\n", 0},
      {"a broken process line drops its sockets", "tessellon-nettop-memory 1\np 1 x 3 4\ns 5 6 7\np 2 0 1 1\n", 1},
      {"pid 0 and a trailing space", "tessellon-nettop-memory 1\np 0 1 1 1\np 3 1 1 1 \n", 0},
      {"cut short mid-write", "tessellon-nettop-memory 1\np 4 1 1 1\ns 9 1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SocketMemory::parse(c.text).processes().size(), c.processes);
  }
}

}  // namespace
}  // namespace tessellon::nettop

/*
 * Checks the ancestry walk against a small imitation of /proc in a temporary directory, then the
 * same walk as the filter inside program_stats. The fixture writes one stat file per made-up
 * process before each test and removes the tree afterwards, so no real process affects the
 * results. Both tests treat pid 100 as the host.
 */
#include "bridge/network_stats/process_ancestry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bridge/network_stats/nettop_output.h"

namespace tessellon::bridge::network_stats {
namespace {

namespace fs = std::filesystem;

// A proc-like tree of stat files only:
//   1 ─ 100 host ─ 200 WebKitNetworkProcess
//                └ 300 sh ─ 400 WebKitWebProcess
//     └ 500 other ─ 600 WebKitNetworkProcess
//   700 ↔ 701 (a loop)
class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a modifiable array.
    char pattern[] = "/tmp/ancestry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    stat(1, "systemd", 0);
    stat(100, "tessellon", 1);
    stat(200, "WebKitNetworkPr", 100);
    // The file reads "300 (sh) S 42 (odd) S 100 ...". Parsing after the first ")" would give
    // parent 42; after the last one it gives 100.
    stat(300, "sh) S 42 (odd", 100);  // a name that fools a naive parser
    stat(400, "WebKitWebProces", 300);
    stat(500, "other", 1);
    stat(600, "WebKitNetworkPr", 500);
    stat(700, "a", 701);
    stat(701, "b", 700);
    fs::create_directories(root_ / "800");  // no stat file
  }
  void TearDown() override { fs::remove_all(root_); }

  void stat(int pid, const std::string& comm, int parent) {
    fs::create_directories(root_ / std::to_string(pid));
    std::ofstream(root_ / std::to_string(pid) / "stat")
        << pid << " (" << comm << ") S " << parent << " " << pid << " " << pid << " 0 -1 4194560\n";
  }

  fs::path root_;
};

TEST_F(FakeTree, WalksParentChain) {
  // A process is not its own ancestor, since the walk compares parents first: 100 from 100 is
  // false. 600 goes to 500, 1 and then 0, which ends the loop. 700 and 701 alternate until the
  // depth bound. 800 and 999 fail at their first read.
  const struct {
    pid_t pid, ancestor;
    bool descends;
  } cases[] = {
      {200, 100, true}, {400, 100, true}, {400, 300, true}, {600, 100, false}, {600, 500, true},
      {100, 100, false}, {100, 200, false}, {700, 100, false}, {800, 100, false}, {999, 100, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(descends_from(c.pid, c.ancestor, root_.string()), c.descends) << c.pid << " from " << c.ancestor;
}

TEST_F(FakeTree, CountsOnlyTheHostsOwnWebEngineHelpers) {
  const std::string output =
      "time,process,interface,state,bytes_in,bytes_out\n"
      "t,WebKitNetworkProcess.200,,,10,1\n"
      "t,WebKitWebProcess.400,,,20,2\n"
      "t,WebKitNetworkProcess.600,,,30,3\n"    // another program's
      "t,WebKitNetworkProcess.999,,,40,4\n"    // gone
      "t,WebKitNetworkProcess.200,,,0,0\n"     // ours, no traffic
      "t,WebKitNetworkProcess200,,,50,5\n"     // no pid
      "t,WebKitNetworkProcess.-200,,,60,6\n"
      "t,WebKitNetworkProcessX.200,,,70,7\n"   // not a helper name
      "t,webkitnetworkprocess.200,,,80,8\n";   // names are case-sensitive
  const std::string root = root_.string();
  // Pid 400 passes by way of 300, so a helper need not be a direct child of the host.
  auto ours = program_stats(output, [&](pid_t pid) { return descends_from(pid, 100, root); });
  const std::vector<NetworkStats> expected = {{10, 1, "WebKitNetworkProcess.200"}, {20, 2, "WebKitWebProcess.400"}};
  EXPECT_EQ(ours, expected);
}

}  // namespace
}  // namespace tessellon::bridge::network_stats

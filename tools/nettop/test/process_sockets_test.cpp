/*
 * Builds a throwaway proc-like tree of links and files, then checks what a scan makes of it.
 * ProcessScanner lists processes with the socket inodes found behind their fd links, and tally
 * looks those inodes up in a SocketTable to add up bytes. The table is given directly, so the
 * numbers do not depend on the machine's own connections.
 */
#include "process_sockets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace tessellon::nettop {
namespace {

namespace fs = std::filesystem;

// A proc-like tree: PID/exe and PID/fd/N are symlinks, PID/comm a file.
class FakeProc : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/nettop-proc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // An empty exe leaves the link out, so the name can come from comm alone. The fd links dangle,
  // which is fine: a target such as "socket:[11]" is just text to be read back.
  void process(int pid, const std::string& exe, const std::string& comm,
               const std::vector<std::pair<int, std::string>>& fds) {
    fs::path dir = root_ / std::to_string(pid);
    fs::create_directories(dir / "fd");
    if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
    std::ofstream(dir / "comm") << comm << "\n";
    for (const auto& [fd, target] : fds) fs::create_symlink(target, dir / "fd" / std::to_string(fd));
  }

  fs::path root_;
};

TEST_F(FakeProc, SumsEachProcessSocketsOnce) {
  // Inode 11 is open twice but counts once, and 99 is not in the table. That leaves 11 and 12: 100
  // + 1000 = 1100 bytes in, 10 + 1 = 11 out, 2 sockets. The pipe, the empty brackets and the
  // unclosed bracket must not count.
  process(100, "/usr/lib/webkit/WebKitNetworkProcess", "WebKitNetworkPr",
          {{3, "socket:[11]"}, {4, "socket:[11]"}, {5, "socket:[12]"}, {6, "pipe:[13]"}, {7, "/dev/null"},
           {8, "socket:[99]"}, {9, "socket:[]"}, {10, "socket:[11"}});
  process(200, "", "sleep", {{3, "socket:[12]"}});                  // shares 12 with 100 (fork)
  process(300, "/usr/bin/quiet", "quiet", {{3, "socket:[99]"}});   // no TCP socket
  process(400, "/opt/a,b (deleted)", "a,b", {{0, "socket:[14]"}});  // replaced binary, comma in name
  fs::create_directories(root_ / "500");                           // fd list unreadable
  process(600, "/usr/bin/listener", "listener", {{3, "socket:[15]"}});
  // A name that is not a number must be passed over, even with a socket behind it.
  fs::create_directories(root_ / "self" / "fd");
  fs::create_symlink("socket:[11]", root_ / "self" / "fd" / "3");

  const SocketTable table = {{11, {100, 10}}, {12, {1000, 1}}, {14, {5, 6}}, {15, {0, 0}}};
  ProcessScanner scanner(root_.string());
  ASSERT_TRUE(scanner.ok());
  auto found = scanner.all();
  // Puts the result in pid order, so that it can be compared with the expected rows by index.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.pid < b.pid; });

  // Names come from the last part of the exe path, untruncated, with " (deleted)" dropped and a
  // comma turned into an underscore: "/opt/a,b (deleted)" gives "a_b".
  struct Expected {
    pid_t pid;
    std::string name;
    std::uint64_t in, out;
    std::size_t tcp_sockets;
  };
  // 300 holds a socket, just not a TCP one: listed by the scan, with no TCP traffic.
  const std::vector<Expected> expected = {
      {100, "WebKitNetworkProcess", 1100, 11, 2},
      {200, "sleep", 1000, 1, 1},
      {300, "quiet", 0, 0, 0},
      {400, "a_b", 5, 6, 1},
      {600, "listener", 0, 0, 1},
  };
  // Fatal because the loop indexes found by the expected size. It also shows that 500 and self
  // were left out.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].pid);
    EXPECT_EQ(found[i].pid, expected[i].pid);
    EXPECT_EQ(scanner.name_of(found[i].pid), expected[i].name);
    ProcessTraffic traffic = tally(found[i], table);
    EXPECT_EQ(traffic.bytes_in, expected[i].in);
    EXPECT_EQ(traffic.bytes_out, expected[i].out);
    EXPECT_EQ(traffic.sockets, expected[i].tcp_sockets);
  }
}

TEST_F(FakeProc, OneProcessIsReadWithoutSocketsButNotWhenMissing) {
  process(300, "/usr/bin/quiet", "quiet", {{3, "/dev/null"}});
  ProcessScanner scanner(root_.string());
  auto quiet = scanner.one(300);
  ASSERT_TRUE(quiet.has_value());
  EXPECT_TRUE(quiet->inodes.empty());

  // Successful calls do not reset errno, so it is cleared first to be sure that ENOENT comes from
  // this lookup.
  errno = 0;
  EXPECT_FALSE(scanner.one(301).has_value());
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace tessellon::nettop

// Runs the built nettop against real loopback traffic of this test process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string g_nettop;

constexpr std::size_t kDownload = 1 << 20;
constexpr std::size_t kUpload = 1000;

struct ToolRun {
  std::string out;
  int status = -1;
};

// runtime_dir: the XDG_RUNTIME_DIR of the run, where the tool keeps its memory; empty leaves it unset.
ToolRun run_nettop(const std::vector<std::string>& args, bool with_stderr = false, const std::string& runtime_dir = "") {
  std::string command = runtime_dir.empty() ? "env -u XDG_RUNTIME_DIR '" + g_nettop + "'"
                                            : "env XDG_RUNTIME_DIR='" + runtime_dir + "' '" + g_nettop + "'";
  for (const auto& a : args) command += " " + a;
  command += with_stderr ? " 2>&1 </dev/null" : " 2>/dev/null </dev/null";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

std::vector<std::vector<std::string>> csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

void send_all(int fd, std::size_t count) {
  std::vector<char> chunk(64 * 1024, 'x');
  while (count > 0) {
    ssize_t sent = send(fd, chunk.data(), std::min(count, chunk.size()), 0);
    ASSERT_GT(sent, 0);
    count -= static_cast<std::size_t>(sent);
  }
}

void receive_all(int fd, std::size_t count) {
  std::vector<char> chunk(64 * 1024);
  while (count > 0) {
    ssize_t got = recv(fd, chunk.data(), std::min(count, chunk.size()), 0);
    ASSERT_GT(got, 0);
    count -= static_cast<std::size_t>(got);
  }
}

// A loopback connection, both ends held by this process: the server end sends
// kDownload bytes, the client end answers kUpload bytes once it has them all.
class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);

    std::thread server([this] {
      server_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(server_, 0);
      send_all(server_, kDownload);
      // Reading the answer means the client's acknowledgement of every sent byte arrived.
      receive_all(server_, kUpload);
    });
    client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    receive_all(client_, kDownload);
    send_all(client_, kUpload);
    server.join();
  }
  void TearDown() override { close_connection(); }
  void close_connection() {
    for (int* fd : {&client_, &server_, &listener_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  int listener_ = -1, server_ = -1, client_ = -1;
};

const std::string kHeader = "time,process,interface,state,bytes_in,bytes_out";

void expect_own_line(const std::vector<std::string>& row) {
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[1], "nettop_loopback_test." + std::to_string(getpid()));
  EXPECT_EQ(row[2], "");
  EXPECT_EQ(row[3], "");
  // Received: the whole download at the client end plus the answer at the server end.
  EXPECT_EQ(std::stoull(row[4]), kDownload + kUpload);
  // Acknowledged: the whole download; the answer's acknowledgement may still be
  // delayed, and the kernel counts an acknowledged SYN as one byte.
  EXPECT_GE(std::stoull(row[5]), kDownload);
  EXPECT_LE(std::stoull(row[5]), kDownload + kUpload + 2);
}

TEST_F(Transfer, OneProcessReportsItsLoopbackBytes) {
  ToolRun run = run_nettop({"-p", std::to_string(getpid()), "-P", "-L", "1", "-x", "-n"});
  EXPECT_EQ(run.status, 0);
  auto rows = csv(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), kHeader);
  expect_own_line(rows[1]);
  // HH:MM:SS.uuuuuu
  ASSERT_EQ(rows[1][0].size(), 15u);
  EXPECT_EQ(rows[1][0][2], ':');
  EXPECT_EQ(rows[1][0][8], '.');
}

TEST_F(Transfer, AllProcessesRunListsThisProcessOnce) {
  ToolRun run = run_nettop({"-P", "-L", "1", "-x", "-n"});
  EXPECT_EQ(run.status, 0);
  auto rows = csv(run.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), kHeader);
  const std::string suffix = "." + std::to_string(getpid());
  int own = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 6u) << run.out;
    if (rows[i][1].ends_with(suffix)) {
      ++own;
      expect_own_line(rows[i]);
    }
  }
  EXPECT_EQ(own, 1) << run.out;
}

TEST_F(Transfer, ClosedConnectionsStayCountedWithARuntimeDirectory) {
  char pattern[] = "/tmp/nettop-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  const std::vector<std::string> own{"-p", std::to_string(getpid()), "-P", "-L", "1", "-x", "-n"};
  auto bytes_in = [&](const std::string& dir) {
    auto rows = csv(run_nettop(own, false, dir).out);
    return rows.size() == 2 && rows[1].size() == 6 ? std::stoull(rows[1][4]) : 0ull;
  };
  ASSERT_EQ(bytes_in(runtime), kDownload + kUpload);  // the tool sees the connection once

  close_connection();
  // Both runs below see no socket: only the one that remembers keeps the total.
  EXPECT_EQ(bytes_in(""), 0u);
  EXPECT_EQ(bytes_in(runtime), kDownload + kUpload);
  // The same in a run over all processes.
  const std::string suffix = "." + std::to_string(getpid());
  std::uint64_t listed = 0;
  for (const auto& row : csv(run_nettop({"-P", "-L", "1", "-x", "-n"}, false, runtime).out))
    if (row.size() == 6 && row[1].ends_with(suffix)) listed = std::stoull(row[4]);
  EXPECT_EQ(listed, kDownload + kUpload);
  std::filesystem::remove_all(runtime);
}

TEST(Nettop, UnknownProcessPrintsOnlyTheHeader) {
  int pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  ASSERT_GT(pid_max, 0);  // pids stay below pid_max, so this one never exists
  ToolRun run = run_nettop({"-p", std::to_string(pid_max), "-P", "-L", "1", "-x", "-n"});
  EXPECT_EQ(run.out, kHeader + "\n");
  EXPECT_NE(run.status, 0);
}

TEST(Nettop, RejectsUnknownOptionWithUsage) {
  ToolRun run = run_nettop({"-P", "-q"}, true);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out.find("time,"), std::string::npos);
  EXPECT_NE(run.out.find("usage: nettop"), std::string::npos) << run.out;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH_TO_NETTOP\n", argv[0]);
    return 2;
  }
  g_nettop = argv[1];
  return RUN_ALL_TESTS();
}

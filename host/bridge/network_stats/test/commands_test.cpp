/*
 * Runs the statistics commands end to end against a shell script named nettop in a temporary
 * directory. The fixture writes the script, builds a StatsEnvironment that finds it, and turns the
 * main loop until the callback has answered. The script leaves its arguments and standard input in
 * files, which tests read back afterwards. Cases cover normal and failing tools, tools that can't
 * start, hang or flood, two commands running at once, and the PATH handling of the public entry
 * points.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/network_stats/stats_commands.h"
#include "bridge/network_stats/tool_runner.h"

namespace tessellon::bridge::network_stats {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the main loop until ready() holds. Every started tool has a deadline source, so
// each iteration ends.
void run_until(const std::function<bool()>& ready) {
  while (!ready()) g_main_context_iteration(nullptr, TRUE);
}

// Starts one command and runs the main loop until it has answered.
CommandResult answer_of(const std::function<void(ReplyCallback)>& start) {
  std::optional<CommandResult> result;
  // The callback writes to a local by reference, so this function must not return before the
  // answer has come.
  start([&](CommandResult answer) { result = std::move(answer); });
  run_until([&] { return result.has_value(); });
  return *result;
}

using Command = void (*)(const StatsEnvironment&, ReplyCallback);

// A directory for a fake nettop that records its arguments and standard input.
class FakeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fake-nettop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "empty");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The script's cat reads standard input to its end, so a run that left the input open would hang
  // there. The line on stderr would spoil the parsed output if the two streams were mixed.
  void install(const std::string& body, fs::perms mode = fs::perms::owner_all) {
    const fs::path tool = dir_ / "bin" / "nettop";
    // This temporary stream closes at the end of the statement, so the script is complete before
    // it gets its mode and is run.
    std::ofstream(tool) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$@\" > '" << (dir_ / "argv").string() << "'\n"
                        << "cat > '" << (dir_ / "stdin").string() << "'\n"
                        << "echo 'noise on stderr' >&2\n"
                        << body;
    fs::permissions(tool, mode);
  }

  StatsEnvironment environment(const std::string& search_path, std::chrono::milliseconds timeout = 10s) const {
    // 4242 is just a number to look for in the arguments and in the fallback name; the fake tool
    // does not need such a process to exist.
    return {4242, search_path, "/proc", timeout};
  }
  // The empty directory comes first, so the lookup has to go on past a directory without nettop.
  std::string bin() const { return (dir_ / "empty").string() + ":" + (dir_ / "bin").string(); }
  CommandResult run(Command command, std::chrono::milliseconds timeout = 10s) const {
    return answer_of([&](ReplyCallback done) { command(environment(bin(), timeout), std::move(done)); });
  }

  fs::path dir_;
};

TEST_F(FakeTool, HostStatsRunsNettopForTheHostPid) {
  install("printf 'time,process,interface,state,bytes_in,bytes_out\\nt,tessellon.4242,,,+12,34\\n'\n");
  CommandResult result = run(&host_network_stats);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(), R"({"bytes_in":12,"bytes_out":34,"process_name":"tessellon.4242"})");
  EXPECT_EQ(slurp(dir_ / "argv"), "-p\n4242\n-P\n-L\n1\n-x\n-n\n");
  // slurp gives "" for a missing file too, so existence is checked first to show that the script
  // really read an empty input.
  EXPECT_TRUE(fs::exists(dir_ / "stdin"));
  EXPECT_EQ(slurp(dir_ / "stdin"), "");
}

TEST_F(FakeTool, ProgramStatsRunsNettopForAllProcesses) {
  // The exit status 3 must not matter: the output is used all the same. other.2 has traffic but is
  // left out for its name.
  install(
      "printf 'time,process,interface,state,bytes_in,bytes_out\\nt,Tessellon.1,,,5,6\\nt,other.2,,,7,8\\n'\n"
      "exit 3\n");
  CommandResult result = run(&program_network_stats);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(), R"([{"bytes_in":5,"bytes_out":6,"process_name":"Tessellon.1"}])");
  EXPECT_EQ(slurp(dir_ / "argv"), "-P\n-L\n1\n-x\n-n\n");
}

TEST_F(FakeTool, FailingToolGivesFallbackAndEmptyList) {
  // With no output at all, the host command makes up a zero record while the program command has
  // nothing to list.
  install("exit 1\n");
  CommandResult own = run(&host_network_stats);
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.value.dump(), R"({"bytes_in":0,"bytes_out":0,"process_name":"tessellon.4242"})");
  CommandResult all = run(&program_network_stats);
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.value.dump(), "[]");
}

TEST_F(FakeTool, RefusesWhenNettopCannotStart) {
  // The order counts: the first case needs bin still without nettop, and the second then puts in
  // one without execute permission. Both share one fixture directory.
  const struct {
    std::string name;
    bool installed;
    std::string expected;
  } cases[] = {
      {"missing", false, "Failed to run nettop: No such file or directory (os error 2)"},
      {"not executable", true, "Failed to run nettop: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.installed) install("", fs::perms::owner_read | fs::perms::owner_write);
    for (Command command : {&host_network_stats, &program_network_stats}) {
      // Answered before the call returns: nothing is left to watch.
      std::optional<CommandResult> answer;
      command(environment(bin()), [&](CommandResult result) { answer = std::move(result); });
      ASSERT_TRUE(answer.has_value());
      const CommandResult& result = *answer;
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, c.expected);
    }
  }
}

TEST_F(FakeTool, HungToolIsKilledAndItsOutputSoFarUsed) {
  // The tool never ends by itself; the line it printed before hanging still counts.
  install("printf 'time,process,interface,state,bytes_in,bytes_out\\nt,tessellon.4242,,,1,2\\n'\nsleep 600\n");
  // At 200 ms the deadline kills the tool's process group, which takes the script's sleep with it.
  CommandResult result = run(&host_network_stats, 200ms);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.value.dump(), R"({"bytes_in":1,"bytes_out":2,"process_name":"tessellon.4242"})");
}

TEST_F(FakeTool, ToolRunEndsWithTheToolAndKeepsAtMostItsOutputLimit) {
  // A helper that outlives the tool in a session of its own keeps the pipe open: the tool's
  // end still ends the run, long before the deadline. The output beyond 16 MiB is dropped.
  const fs::path helper_pid = dir_ / "helper.pid";
  // 20000000 bytes exceed the limit of 16777216, so 3222784 must be dropped. The inner shell
  // writes its pid and then becomes sleep through exec, keeping that pid. The script waits for the
  // pid file, so the test can rely on reading it.
  install("head -c 20000000 /dev/zero\n"
          "setsid sh -c 'echo $$ > " + helper_pid.string() + "; exec sleep 60' &\n"
          "while [ ! -s '" + helper_pid.string() + "' ]; do sleep 0.01; done\n");
  std::optional<ToolRun> run;
  start_tool("nettop", {}, bin(), 60s, [&](ToolRun result) { run = std::move(result); });
  run_until([&] { return run.has_value(); });
  const pid_t helper = std::stoi(slurp(helper_pid));
  // Signal 0 tests for existence without sending anything. As an EXPECT it lets the test go on to
  // the kill below even when it fails, so the helper is not left behind.
  EXPECT_EQ(kill(helper, 0), 0) << "the helper still holds the pipe";
  kill(helper, SIGKILL);
  EXPECT_EQ(run->spawn_error, 0);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->output.size(), std::size_t{16} << 20);
}

TEST_F(FakeTool, SlowToolLeavesOtherCommandsAnswering) {
  // The host's own statistics wait on a gate that the test opens; the other command does not.
  const fs::path gate = dir_ / "gate";
  // Opening a FIFO for reading blocks until a writer opens it, which holds the slow tool without
  // relying on a sleep.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  // The first argument tells the commands apart: the host command begins with -p, the other with
  // -P.
  install("if [ \"$1\" = -p ]; then read go < '" + gate.string() + "'; fi\n"
          "printf 'time,process,interface,state,bytes_in,bytes_out\\nt,tessellon.4242,,,3,4\\n'\n");
  std::optional<CommandResult> slow, fast;
  host_network_stats(environment(bin()), [&](CommandResult result) { slow = std::move(result); });
  program_network_stats(environment(bin()), [&](CommandResult result) { fast = std::move(result); });

  run_until([&] { return fast.has_value(); });
  // The slow command was started first, so an answer to the second alone shows that they don't
  // queue.
  EXPECT_FALSE(slow.has_value());
  ASSERT_TRUE(fast->ok);
  EXPECT_EQ(fast->value.dump(), R"([{"bytes_in":3,"bytes_out":4,"process_name":"tessellon.4242"}])");

  std::ofstream(gate) << "go\n";  // opens once the slow tool reads the gate
  run_until([&] { return slow.has_value(); });
  ASSERT_TRUE(slow->ok);
  EXPECT_EQ(slow->value.dump(), R"({"bytes_in":3,"bytes_out":4,"process_name":"tessellon.4242"})");
}

TEST_F(FakeTool, ProductEntryPointsUsePath) {
  install("printf 'h\\nt,tessellon.1,,,9,9\\n'\n");
  const char* saved = std::getenv("PATH");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string original = saved ? saved : "";
  // The child inherits this PATH, so the script's body can count on shell builtins such as printf
  // but not on programs like cat.
  setenv("PATH", bin().c_str(), 1);
  CommandResult own = answer_of(&get_network_stats);
  CommandResult all = answer_of(&get_all_network_stats);
  // Restored before the assertions, since a failed ASSERT returns at once and would leave later
  // tests with this PATH.
  setenv("PATH", original.c_str(), 1);
  // Each run overwrites argv, so this shows the arguments of the second command.
  EXPECT_EQ(slurp(dir_ / "argv"), "-P\n-L\n1\n-x\n-n\n");
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.value["process_name"], "tessellon.1");
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.value.size(), 1u);
}

TEST_F(FakeTool, BundledNettopGoesFirstOnPath) {
  const fs::path host_dir = dir_ / "prefix" / "bin";
  const fs::path libexec = dir_ / "prefix" / "libexec" / "tessellon";
  fs::create_directories(host_dir);
  fs::create_directories(libexec);
  const char* saved = std::getenv("PATH");
  const std::string original = saved ? saved : "";
  // Starts from a known PATH, takes a copy of the result and puts the original back, so the calls
  // below don't build on each other's PATH.
  auto path_after = [&](const fs::path& exe_dir) {
    setenv("PATH", "/usr/bin", 1);
    prefer_bundled_tools(exe_dir.string());
    std::string path = std::getenv("PATH");
    setenv("PATH", original.c_str(), 1);
    return path;
  };

  EXPECT_EQ(path_after(host_dir), "/usr/bin");  // no nettop anywhere
  std::ofstream(libexec / "nettop") << "#!/bin/sh\n";
  fs::permissions(libexec / "nettop", fs::perms::owner_all);
  // The files, unlike PATH, accumulate from step to step. The libexec directory is expected in
  // plain form, without "bin/..".
  EXPECT_EQ(path_after(host_dir), libexec.string() + ":/usr/bin");
  std::ofstream(host_dir / "nettop") << "#!/bin/sh\n";
  EXPECT_EQ(path_after(host_dir), libexec.string() + ":/usr/bin");  // not executable yet
  fs::permissions(host_dir / "nettop", fs::perms::owner_all);
  // With both copies executable, the one beside the host wins.
  EXPECT_EQ(path_after(host_dir), host_dir.string() + ":/usr/bin");
}

}  // namespace
}  // namespace tessellon::bridge::network_stats

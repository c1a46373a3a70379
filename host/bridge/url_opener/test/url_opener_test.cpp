#include "bridge/url_opener/url_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/url_opener/link_click_script.h"

namespace tessellon::bridge {
namespace {

namespace fs = std::filesystem;

// A PATH of fake openers that report their arguments through a FIFO.
class FakeOpeners : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fake-openers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // Opened before any opener runs so that its write cannot block or be lost.
    open_reader();
    ASSERT_GE(reader_, 0);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    close(reader_);
    fs::remove_all(dir_);
  }

  void install(const std::string& name) {
    std::ofstream(dir_ / name) << "#!/bin/sh\n"
                               << "{ echo " << name << "; echo $#; for a in \"$@\"; do echo \"<$a>\"; done; } > '"
                               << (dir_ / "fifo").string() << "'\n";
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  void open_reader() { reader_ = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  // What the first opener to run reported; empty if none ran within a generous
  // bound. A fresh reader then waits for the next one: once a writer has
  // closed, the old one only reports the hang-up.
  std::string report() {
    std::string text;
    pollfd watched{reader_, POLLIN, 0};
    while (poll(&watched, 1, 20000) > 0) {
      char buffer[4096];
      ssize_t n = read(reader_, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) continue;  // the opener is still writing
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader_);
    open_reader();
    return text;
  }

  // Each test has a rate limit of its own, at a fixed time unless it moves it.
  CommandResult open_address(const nlohmann::json& args) { return open_url(args, limit_, now_); }

  fs::path dir_;
  int reader_ = -1;
  std::string saved_path_;
  OpenRateLimit limit_;
  OpenRateLimit::Clock::time_point now_{std::chrono::seconds(100)};
};

TEST_F(FakeOpeners, RefusesBadArgumentsAndOtherSchemes) {
  install("xdg-open");
  const struct {
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {nlohmann::json::object(), "Missing required argument url"},
      {nullptr, "Missing required argument url"},
      {{{"url", 5}}, "Invalid argument url: expected text"},
      {{{"url", "https://x"}, {"with", 1}}, "Invalid argument with: expected text"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "HTTPS://example.com"}}, "Not allowed to open url HTTPS://example.com"},
      {{{"url", " https://example.com"}}, "Not allowed to open url  https://example.com"},
      {{{"url", "https:/example.com"}}, "Not allowed to open url https:/example.com"},
      {{{"url", ""}}, "Not allowed to open url "},
  };
  for (const auto& c : cases) {
    CommandResult result = open_address(c.args);
    EXPECT_FALSE(result.ok) << c.args;
    EXPECT_EQ(result.error, c.error);
  }
  // Only the allowed address after them reaches an opener.
  ASSERT_TRUE(open_address({{"url", "tel:+1 555"}}).ok);
  EXPECT_EQ(report(), "xdg-open\n1\n<tel:+1 555>\n");
}

TEST_F(FakeOpeners, XdgOpenGetsTheUrlAsOneArgument) {
  install("xdg-open");
  install("gio");
  const std::string url = "https://example.com/a b?q='x\";$(id)&r=`1`;ls";
  CommandResult result = open_address({{"url", url}, {"with", "firefox"}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.value.is_null());
  EXPECT_EQ(report(), "xdg-open\n1\n<" + url + ">\n");
}

TEST_F(FakeOpeners, FallsBackToTheNextOpener) {
  install("gnome-open");  // no xdg-open, no gio
  ASSERT_TRUE(open_address({{"url", "mailto:someone@example.com"}}).ok);
  EXPECT_EQ(report(), "gnome-open\n1\n<mailto:someone@example.com>\n");
  install("gio");
  ASSERT_TRUE(open_address({{"url", "http://localhost/"}}).ok);
  EXPECT_EQ(report(), "gio\n2\n<open>\n<http://localhost/>\n");
}

TEST_F(FakeOpeners, RefusesWithTheLastErrorWhenNoOpenerStarts) {
  CommandResult result = open_address({{"url", "https://example.com"}});
  ASSERT_FALSE(result.ok);
  EXPECT_NE(result.error.find("kde-open"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
}

TEST_F(FakeOpeners, StartsAtMostThreeOpenersInAnyOneSecond) {
  install("xdg-open");
  for (const char* url : {"https://example.com/1", "https://example.com/2", "https://example.com/3"}) {
    ASSERT_TRUE(open_address({{"url", url}}).ok) << url;
    EXPECT_EQ(report(), std::string("xdg-open\n1\n<") + url + ">\n");
  }
  now_ += std::chrono::milliseconds(999);
  const CommandResult refused = open_address({{"url", "https://phish.example/"}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Too many urls opened at once; not opening https://phish.example/ (at most 3 a second)");
  // Refused addresses are not counted, and a second after the first start there is room again.
  now_ += std::chrono::milliseconds(1);
  ASSERT_TRUE(open_address({{"url", "mailto:a@example.com"}}).ok);
  EXPECT_EQ(report(), "xdg-open\n1\n<mailto:a@example.com>\n") << "the refused address never reached an opener";
}

TEST(OpenRateLimit, AllowsThreeStartsInAnySlidingSecond) {
  using std::chrono::milliseconds;
  const OpenRateLimit::Clock::time_point t0{std::chrono::seconds(100)};
  const struct {
    int at_ms;
    bool allowed;
  } steps[] = {
      {0, true}, {10, true}, {20, true}, {30, false}, {999, false},
      {1000, true},  // the start at 0 has left the window
      {1005, false}, {1010, true}, {1020, true}, {1021, false}, {5000, true},
  };
  OpenRateLimit limit;
  for (const auto& step : steps) EXPECT_EQ(limit.try_start(t0 + milliseconds(step.at_ms)), step.allowed) << step.at_ms;
}

TEST(LinkClickScript, IsTheScriptFileAsOneExpression) {
  std::ifstream file(LINK_CLICK_SCRIPT_SOURCE);
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(text.str().empty());
  EXPECT_EQ(link_click_script(), text.str());
}

}  // namespace
}  // namespace tessellon::bridge

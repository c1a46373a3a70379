// The state file against what may be found at its place: each case prepares a fresh runtime
// directory, then opens it as a run of the tool would.
#include "state_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace tessellon::nettop {
namespace {

namespace fs = std::filesystem;

// chown takes any number, so no account with this id has to exist. The rows that use it run as
// root, whose id is 0, so the owner does differ.
constexpr uid_t kOtherUser = 54321;

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates or truncates the file. The temporary stream closes at the end of the statement, so the
// text is in place for the next step.
void put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

struct Case {
  const char* what;
  // Prepares the directory; returns a descriptor to keep open during the run, or -1.
  std::function<int(const fs::path& dir, const fs::path& file)> prepare;
  // When false, StateFile::open itself must refuse; read and write are then not tried, and after
  // can check that what stood there is untouched.
  bool opens;
  std::size_t read_size = 0;  // what a run reads, when it opens
  // Checked after the run, which writes "new" when it opened.
  std::function<void(const fs::path& dir, const fs::path& file)> after = nullptr;
  bool needs_root = false;  // to hand a file to another user
  // An empty string here is a value of its own and is passed to open as it is; nullopt selects the
  // prepared directory.
  std::optional<std::string> runtime_dir = std::nullopt;  // instead of the prepared directory
};

// The link rows look at the other end too. Opening through the symbolic link could create
// "elsewhere", and writing through the hard link would change "precious", so after checks both.
TEST(StateFile, UsesOnlyAPrivateRegularFileOfItsOwn) {
  // The limit is inclusive: a file of exactly kMaxSize is read whole, while one byte more reads as
  // empty. The write that follows must leave just the 3 bytes of "new".
  const std::string big(StateFile::kMaxSize, 'x');
  const Case cases[] = {
      {"nothing there yet", [](auto&, auto&) { return -1; }, true, 0},
      {"an earlier run's text", [](auto&, auto& f) { put(f, "earlier"); return -1; }, true, 7},
      {"exactly 1 MiB", [&](auto&, auto& f) { put(f, big); return -1; }, true, StateFile::kMaxSize},
      {"over 1 MiB: absent, then replaced", [&](auto&, auto& f) { put(f, big + "x"); return -1; }, true, 0,
       [](auto&, auto& f) { EXPECT_EQ(fs::file_size(f), 3u); }},
      {"runtime directory open to others", [](auto& d, auto&) { fs::permissions(d, fs::perms(0755)); return -1; }, false},
      {"runtime directory searchable by others", [](auto& d, auto&) { fs::permissions(d, fs::perms(0711)); return -1; },
       false},
      {"runtime directory of another user", [](auto& d, auto&) { EXPECT_EQ(chown(d.c_str(), kOtherUser, -1), 0); return -1; },
       false, 0, nullptr, true},
      {"no runtime directory", [](auto&, auto&) { return -1; }, false, 0, nullptr, false, ""},
      {"a relative runtime directory", [](auto&, auto&) { return -1; }, false, 0, nullptr, false, "relative/dir"},
      {"a symbolic link in its place", [](auto& d, auto& f) { fs::create_symlink(d / "elsewhere", f); return -1; }, false,
       0, [](auto& d, auto&) { EXPECT_FALSE(fs::exists(d / "elsewhere")); }},
      {"a hard link to another file", [](auto& d, auto& f) { put(d / "precious", "keep me"); fs::create_hard_link(d / "precious", f); return -1; },
       false, 0, [](auto& d, auto&) { EXPECT_EQ(slurp(d / "precious"), "keep me"); }},
      {"a directory in its place", [](auto&, auto& f) { fs::create_directory(f); return -1; }, false},
      {"a pipe in its place", [](auto&, auto& f) { EXPECT_EQ(mkfifo(f.c_str(), 0600), 0); return -1; }, false},
      {"a file of another user", [](auto&, auto& f) { put(f, "theirs"); EXPECT_EQ(chown(f.c_str(), kOtherUser, -1), 0); return -1; },
       false, 0, [](auto&, auto& f) { EXPECT_EQ(slurp(f), "theirs"); }, true},
      {"locked by a run that does not end", [](auto&, auto& f) {
         put(f, "held");
         // There is no O_CREAT, so put has to create the file first.
         const int fd = open(f.c_str(), O_RDWR | O_CLOEXEC);
         // A flock belongs to this opening of the file, so a separate open in the same process
         // conflicts with it just as one in another process would.
         EXPECT_EQ(flock(fd, LOCK_EX), 0);
         return fd;
       }, false, 0, [](auto&, auto& f) { EXPECT_EQ(slurp(f), "held"); }},
  };
  // The obstacles must stand exactly where open will look, so the name comes from StateFile. An
  // empty one would make file point at the directory itself.
  const std::string name = StateFile::name_for_this_namespace();
  ASSERT_FALSE(name.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips before mkdtemp, so there is no directory to clean up.
    if (c.needs_root && geteuid() != 0) continue;  // only root can give a file away
    char pattern[] = "/tmp/nettop-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / name;
    const int held = c.prepare(dir, file);
    const std::string runtime = c.runtime_dir.value_or(dir.string());
    {
      // The inner scope destroys this handle before the file is opened again below, so the second
      // open starts as a later run would.
      auto state = StateFile::open(runtime);
      EXPECT_EQ(state.has_value(), c.opens);
      if (state) {
        EXPECT_EQ(state->read().size(), c.read_size);
        EXPECT_TRUE(state->write("new"));
      }
    }
    // Held until the run is over, because closing the descriptor releases the lock that the row is
    // about.
    if (held >= 0) close(held);
    if (c.after) c.after(dir, file);
    if (c.opens) {
      // Reading back through a new handle shows that the text was stored and the old content fully
      // replaced. Writing over "earlier" without truncating would give "newlier".
      auto again = StateFile::open(runtime);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->read(), "new");
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tessellon::nettop

/*
 * Tests page_bundler from both ends. One test takes the table compiled into this binary and
 * compares its inflated contents with the fixture files. The others run the program at
 * PAGE_BUNDLER as a child process on a small temporary tree, then judge it by its exit status and
 * the file it wrote or did not write. Those runs look at the generated source as text and do not
 * compile it.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "page_server/brotli_inflate.h"
#include "page_server/page_asset.h"

namespace fs = std::filesystem;

namespace tessellon {
namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Runs page_bundler with `args`, its standard error discarded; its exit status.
int run_bundler(const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    // This happens in the child, so the test's own standard error is left alone.
    freopen("/dev/null", "w", stderr);
    // execv wants pointers to non-const char, hence the casts. The pointers borrow from args,
    // which outlives the call.
    std::vector<char*> argv{const_cast<char*>(PAGE_BUNDLER)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(PAGE_BUNDLER, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which could otherwise print test output twice.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives -1, so a crash cannot pass for the exit status 1 that some
  // tests require.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ino_t inode_of(const fs::path& file) {
  struct stat info {};
  stat(file.c_str(), &info);
  return info.st_ino;
}

TEST(PageBundler, CompiledTableHoldsEveryFileSortedByPath) {
  // Paths are kept as raw bytes with a leading slash: the accented letter stays as its two UTF-8
  // bytes, and the space, ? and # are not escaped.
  const std::vector<std::string> expected{
      "/assets/app.js", "/assets/nested/deep.css", "/caf\xC3\xA9.txt",
      "/empty.txt",     "/index.html",             "/odd name ?#.txt",
  };
  const auto bundle = compiled_page_bundle();
  ASSERT_EQ(bundle.size(), expected.size());
  for (size_t i = 0; i < bundle.size(); ++i) {
    EXPECT_EQ(bundle[i].path, expected[i]);
    // substr(1) drops the leading slash. Joining an absolute path with / would discard FIXTURE_DIR
    // and give "/index.html" itself.
    EXPECT_EQ(brotli_inflate(bundle[i].data), read_file(fs::path(FIXTURE_DIR) / expected[i].substr(1)))
        << expected[i];
  }
}

class BundlerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Leftovers under the same
    // name are removed before the tree is built.
    root_ = fs::path(::testing::TempDir()) / ("page_bundler_" + std::to_string(getpid()));
    fs::remove_all(root_);
    write_file(root_ / "dist/index.html", "<!DOCTYPE html>\n");
    write_file(root_ / "dist/assets/a.js", "export {};\n");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(BundlerRun, RewritesTheOutputOnlyWhenItChanges) {
  const fs::path out = root_ / "bundle.cpp";
  ASSERT_EQ(run_bundler({(root_ / "dist").string(), out.string()}), 0);
  const std::string first = read_file(out);
  // Equal bytes cannot show whether the file was written again, so the inode is compared as well.
  // Changed output is expected to arrive as a new file with a new inode.
  const ino_t first_inode = inode_of(out);
  EXPECT_NE(first.find("\"/assets/a.js\""), std::string::npos);

  // The trailing slash on the directory must make no difference to the output.
  ASSERT_EQ(run_bundler({(root_ / "dist/").string(), out.string()}), 0);
  EXPECT_EQ(read_file(out), first);
  EXPECT_EQ(inode_of(out), first_inode) << "unchanged output was rewritten";

  write_file(root_ / "dist/assets/a.js", "export const changed = 1;\n");
  ASSERT_EQ(run_bundler({(root_ / "dist").string(), out.string()}), 0);
  EXPECT_NE(read_file(out), first);
  EXPECT_NE(inode_of(out), first_inode);
}

TEST_F(BundlerRun, MergesSeveralDirectoriesAndRefusesAPathHeldTwice) {
  const fs::path out = root_ / "bundle.cpp";
  write_file(root_ / "extra/automation/page.html", "<!DOCTYPE html>\n");
  // The last argument is the output and those before it are input directories. Each file's path
  // starts at its own directory, so extra/automation/page.html becomes /automation/page.html.
  ASSERT_EQ(run_bundler({(root_ / "dist").string(), (root_ / "extra").string(), out.string()}), 0);
  const std::string table = read_file(out);
  EXPECT_NE(table.find("\"/assets/a.js\""), std::string::npos);
  EXPECT_NE(table.find("\"/automation/page.html\""), std::string::npos);

  write_file(root_ / "clash/index.html", "<p>other</p>");
  const fs::path clash_out = root_ / "clash.cpp";
  // Both directories hold an index.html, so /index.html would appear twice. That must end in
  // status 1 with no output, not in one file silently winning.
  EXPECT_EQ(run_bundler({(root_ / "dist").string(), (root_ / "clash").string(), clash_out.string()}), 1);
  EXPECT_FALSE(fs::exists(clash_out));
}

TEST_F(BundlerRun, NamesTheTableFunctionWhenAsked) {
  const fs::path out = root_ / "bundle.cpp";
  ASSERT_EQ(run_bundler({"--function", "compiled_player_frame_bundle", (root_ / "dist").string(), out.string()}), 0);
  const std::string table = read_file(out);
  EXPECT_NE(table.find("std::span<const PageAsset> compiled_player_frame_bundle()"), std::string::npos);
  EXPECT_EQ(table.find("compiled_page_bundle"), std::string::npos);
  // The name becomes a C++ function name, so an empty one, a leading digit, a hyphen and a space
  // must each be refused.
  for (const char* bad : {"", "2nd", "not-an-identifier", "a b"})
    EXPECT_NE(run_bundler({"--function", bad, (root_ / "dist").string(), (root_ / "bad.cpp").string()}), 0) << bad;
  EXPECT_FALSE(fs::exists(root_ / "bad.cpp"));
}

TEST_F(BundlerRun, RefusesBadArgumentsWithoutWritingOutput) {
  const fs::path out = root_ / "bundle.cpp";
  // With three plain arguments the last is the output, so in the fifth row bundle.cpp is taken as
  // an input directory that does not exist. In the last row --function uses up "name", which
  // leaves an output path but no input.
  const std::vector<std::vector<std::string>> invocations{
      {},
      {(root_ / "dist").string()},
      {(root_ / "missing").string(), out.string()},
      {(root_ / "dist/index.html").string(), out.string()},
      {(root_ / "dist").string(), out.string(), "extra"},
      {"--function", "name", out.string()},
  };
  for (const auto& args : invocations) {
    EXPECT_NE(run_bundler(args), 0) << args.size() << " arguments";
    EXPECT_FALSE(fs::exists(out));
  }
  // An output directory that does not exist is an error too, not a crash.
  EXPECT_EQ(run_bundler({(root_ / "dist").string(), (root_ / "no/such/dir/b.cpp").string()}), 1);
}

}  // namespace
}  // namespace tessellon

#include "app/web_engine/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/private-directory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    umask_ = umask(022);  // the usual umask, under which directories come out 0755
  }
  void TearDown() override {
    umask(umask_);
    fs::remove_all(root_);
  }
  fs::path root_;
  mode_t umask_ = 0;
};

TEST_F(PrivateDirectory, CreatesTheDirectoryAndMissingParentsForTheOwnerOnly) {
  const fs::path dir = root_ / "share" / "com.example.app";
  EXPECT_EQ(make_private_directory(dir), "");
  EXPECT_EQ(mode_of(dir), 0700);
  EXPECT_EQ(mode_of(root_ / "share"), 0700);
}

TEST_F(PrivateDirectory, TightensAnExistingOpenDirectoryAndKeepsItsFiles) {
  const fs::path dir = root_ / "data";
  fs::create_directory(dir);
  chmod(dir.c_str(), 0755);
  std::ofstream(dir / "hsts-storage.sqlite") << "kept";
  EXPECT_EQ(make_private_directory(dir), "");
  EXPECT_EQ(mode_of(dir), 0700);
  EXPECT_TRUE(fs::exists(dir / "hsts-storage.sqlite"));
}

TEST_F(PrivateDirectory, RefusesWhatIsNotADirectoryOfItsOwnAndChangesNothing) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  chmod(elsewhere.c_str(), 0755);
  const fs::path link = root_ / "link";
  fs::create_directory_symlink(elsewhere, link);
  const fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  chmod(file.c_str(), 0644);

  for (const fs::path& path : {link, file}) {
    const std::string error = make_private_directory(path);
    EXPECT_NE(error, "") << path;
    EXPECT_NE(error.find(path.string()), std::string::npos) << "the error names the path: " << error;
  }
  EXPECT_EQ(mode_of(elsewhere), 0755) << "a link is not followed";
  EXPECT_EQ(mode_of(file), 0644);
}

}  // namespace
}  // namespace tessellon

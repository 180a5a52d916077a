// The settings store with real files, below a temporary XDG_DATA_HOME.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/appdata.h"
#include "client/settings_file.h"
#include "client/settings_store.h"
#include "tests/client/settings_test_support.h"
#include "tests/support/env_var.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::client {
namespace {

namespace fs = std::filesystem;

// Text Save writes for default settings: both flags True and no Host line, since an empty host is
// left out.
const std::string kMadeFile =
    "object Settings: TSettings\r\n"
    "  Filter_Message = True\r\n"
    "  Filter_QVAction_Presenter_SetPage = True\r\n"
    "end\r\n";

using test::MakeSettings;
using test::ReadFile;
using test::WriteFile;

// Gives each test its own isolated data folder through dirs_, so every SettingsStore in a test
// finds its file at File().
class SettingsStoreTest : public ::testing::Test {
 protected:
  fs::path Folder() const { return dirs_.data_dir() / "Quelvane" / "Remote Sender"; }
  fs::path File() const { return Folder() / "RemoteSender.cfg"; }

  // A settings file left by an earlier run.
  void Prepare(const std::string& bytes) {
    // The folder must exist before the file can go into it; a store made afterwards reads what is
    // left here.
    fs::create_directories(Folder());
    WriteFile(File(), bytes);
  }

  // Names in the settings folder other than the settings file: leftovers of a save.
  std::size_t OtherEntries() const {
    // Counts every other name, so a temporary file a save leaves behind makes the result non-zero.
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      if (entry.path().filename() != "RemoteSender.cfg") ++count;
    }
    return count;
  }

  test::IsolatedUserDirs dirs_;
};

// Constructing the store makes the folder chain but no file; only Save writes it, returning
// nullopt on success.
TEST_F(SettingsStoreTest, FirstStartCreatesTheFolderChainAndEndWritesTheFile) {
  ASSERT_FALSE(fs::exists(dirs_.data_dir() / "Quelvane"));
  SettingsStore store;
  EXPECT_EQ(store.settings_file_name(), File().string());
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_EQ(store.settings(), Settings());
  EXPECT_EQ(store.Save(), std::nullopt);
  EXPECT_EQ(ReadFile(File()), kMadeFile);
  EXPECT_EQ(OtherEntries(), 0u);
}

TEST_F(SettingsStoreTest, ChangesSurviveTheNextRun) {
  {
    SettingsStore store;
    store.settings().SetFilterMessage(false);
    store.settings().SetHost(u"B\u00FChne's PC");
    ASSERT_EQ(store.Save(), std::nullopt);
  }
  SettingsStore next;
  EXPECT_EQ(next.settings(), MakeSettings(false, true, u"B\u00FChne's PC"));
}

TEST_F(SettingsStoreTest, FileIsRewrittenAtEndEvenIfUnchanged) {
  // Lower-case keywords, LF line ends, no object name and an unknown Tag; after Save the file
  // holds the written form with CR LF, the object name, both flags and no Tag.
  Prepare("object TSettings\n  filter_message = false\n  Tag = 1\n  host='pc-buehne'\nEND\n");
  SettingsStore store;
  EXPECT_EQ(store.settings(), MakeSettings(false, true, u"pc-buehne"));
  ASSERT_EQ(store.Save(), std::nullopt);
  EXPECT_EQ(ReadFile(File()),
            "object Settings: TSettings\r\n"
            "  Filter_Message = False\r\n"
            "  Filter_QVAction_Presenter_SetPage = True\r\n"
            "  Host = 'pc-buehne'\r\n"
            "end\r\n");
}

TEST_F(SettingsStoreTest, BinaryFileIsReplacedByTextAtEnd) {
  using namespace std::string_literals;
  // A file in this binary form is read as well, here giving Filter_Message false and Host abc, and
  // Save replaces it with the text form.
  Prepare("TPF0\x09TSettings\x08Settings"s +
          "\x0E"
          "Filter_Message\x08" +
          "\x04Host\x06\x03"
          "abc" +
          "\0\0"s);
  SettingsStore store;
  EXPECT_EQ(store.settings(), MakeSettings(false, true, u"abc"));
  ASSERT_EQ(store.Save(), std::nullopt);
  Settings expected = MakeSettings(false, true, u"abc");
  EXPECT_EQ(ReadFile(File()), WriteSettingsText(expected));
}

TEST_F(SettingsStoreTest, UnreadableFilesLeaveTheValuesAsMadeAndAreReplaced) {
  std::string huge = "object Settings: TSettings\r\n  Filter_Message = False\r\nend\r\n";
  // Valid text padded one byte past kMaxSettingsFileSize, so only its size makes it unreadable.
  huge.resize(kMaxSettingsFileSize + 1, ' ');
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"unclosed apostrophe",
       "object S: TSettings\r\n  Filter_Message = False\r\n  Host = 'x\r\nend"},
      {"short", "obj"},
      {"empty", ""},
      {"UTF-16", std::string("\xFF\xFEo\0b\0j\0", 8)},
      {"larger than 1 MiB", huge},
  };
  // Each case overwrites the file before a new store reads it; the store keeps its defaults and
  // Save replaces the file with kMadeFile.
  for (const auto& c : cases) {
    Prepare(c.file);
    SettingsStore store;
    EXPECT_EQ(store.settings(), Settings()) << c.what;
    ASSERT_EQ(store.Save(), std::nullopt) << c.what;
    EXPECT_EQ(ReadFile(File()), kMadeFile) << c.what;
  }
}

TEST_F(SettingsStoreTest, FileThatMayNotBeOpenedIsNeitherReadNorReplacedAndSaysSoOnce) {
  const std::string old_file = "object Settings: TSettings Host = 'x' end";
  Prepare(old_file);
  // With no permissions the open fails, the store keeps its defaults and LoadProblem carries the
  // reason.
  fs::permissions(File(), fs::perms::none);
  SettingsStore store;
  EXPECT_EQ(store.settings(), Settings());
  ASSERT_TRUE(store.LoadProblem().has_value());
  EXPECT_EQ(*store.LoadProblem(),
            "Cannot open file \"" + File().string() + "\". Permission denied");
  store.settings().SetHost(u"changed");
  EXPECT_EQ(store.Save(), std::nullopt);  // told at start already
  // Read permission comes back only so the test can compare; the file still holds the old text
  // although the host changed.
  fs::permissions(File(), fs::perms::owner_read);
  EXPECT_EQ(test::ReadFile(File()), old_file);
  EXPECT_EQ(OtherEntries(), 0u);
}

TEST_F(SettingsStoreTest, ReadOnlyFileIsReadButLeftAsItIsAndTheSaveSaysWhy) {
  const std::string old_file = WriteSettingsText(MakeSettings(false, true, u"kept"));
  Prepare(old_file);
  // replace clears the file's write bits, while the folder stays writable.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  SettingsStore store;
  EXPECT_EQ(store.settings(), MakeSettings(false, true, u"kept"));
  EXPECT_FALSE(store.LoadProblem().has_value());
  store.settings().SetHost(u"changed");
  // Loading worked here, so the refusal to replace the file comes from Save itself.
  const std::optional<std::string> error = store.Save();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Cannot create file \"" + File().string() + "\". Permission denied");
  EXPECT_EQ(test::ReadFile(File()), old_file);
  EXPECT_EQ(OtherEntries(), 0u);
}

TEST_F(SettingsStoreTest, SettingsThatWouldNotBeReadBackAreNotWritten) {
  const std::string old_file = WriteSettingsText(MakeSettings(true, true, u"good"));
  Prepare(old_file);
  SettingsStore store;
  // Each "€" is written as "#8364": 250,000 of them take more than a settings file may hold.
  store.settings().SetHost(std::u16string(250000, u'\u20AC'));
  // 250,000 codes of 5 bytes make 1,250,000 bytes, more than the 1 MiB named in the huge-file
  // case; Save refuses before writing anything.
  const std::optional<std::string> error = store.Save();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(
      error->rfind("Cannot create file \"" + File().string() + "\". The settings would take ", 0),
      0u)
      << *error;
  EXPECT_EQ(test::ReadFile(File()), old_file);
  // A host that still fits is written and read back whole.
  store.settings().SetHost(std::u16string(100000, u'\u20AC'));
  ASSERT_EQ(store.Save(), std::nullopt);
  SettingsStore next;
  EXPECT_EQ(next.settings().Host(), std::u16string(100000, u'\u20AC'));
}

TEST_F(SettingsStoreTest, LinkToSomethingOtherThanAFileIsNotWrittenThrough) {
  const fs::path fifo = dirs_.data_dir() / "a-pipe";
  // The settings name becomes a link to this pipe; Save must refuse it and leave both the link and
  // the pipe in place.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(Folder());
  fs::create_symlink(fifo, File());
  SettingsStore store;  // a pipe is no settings file: nothing read, nothing waited for
  EXPECT_EQ(store.settings(), Settings());
  const std::optional<std::string> error = store.Save();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Cannot create file \"" + File().string() + "\". It is not a regular file.");
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SettingsStoreTest, FolderAtTheFileNameIsNoFileAndCannotBeReplaced) {
  // A folder with content at the file's name; Save reports it and must neither remove the folder
  // nor leave a temporary file.
  fs::create_directories(File() / "inside");
  SettingsStore store;
  EXPECT_EQ(store.settings(), Settings());
  const std::optional<std::string> error = store.Save();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("Cannot create file \"" + File().string() + "\""), std::string::npos)
      << *error;
  EXPECT_TRUE(fs::is_directory(File() / "inside"));
  EXPECT_EQ(OtherEntries(), 0u);
}

TEST_F(SettingsStoreTest, SaveIntoARemovedFolderIsReported) {
  SettingsStore store;
  // The folders vanish after the store was made; Save reports it and does not make them again, as
  // the last check shows.
  fs::remove_all(dirs_.data_dir() / "Quelvane");
  const std::optional<std::string> error = store.Save();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Cannot create file \"" + File().string() + "\". ", 0), 0u) << *error;
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(SettingsStoreTest, FileInPlaceOfTheFolderIsReported) {
  // A plain file named like the settings folder blocks the folder chain; the store starts with
  // defaults and Save fails without touching it.
  fs::create_directories(dirs_.data_dir() / "Quelvane");
  WriteFile(dirs_.data_dir() / "Quelvane" / "Remote Sender", "not a folder");
  SettingsStore store;  // the folder cannot be made: nothing said, nothing loaded
  EXPECT_EQ(store.settings(), Settings());
  EXPECT_TRUE(store.Save().has_value());
  EXPECT_EQ(ReadFile(dirs_.data_dir() / "Quelvane" / "Remote Sender"), "not a folder");
}

// Makes every write beyond `bytes` fail as on a full disk, for the life of the object.
class FileSizeLimit {
 public:
  // Lowers only the soft limit and keeps the hard one, so the destructor may raise it again.
  // SIGXFSZ is ignored because its default action ends the process; ignored, an oversized write
  // fails with an error instead.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit first, then the earlier handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  // Limits and SIGXFSZ handler in force before construction, restored by the destructor.
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST_F(SettingsStoreTest, FailedWriteKeepsTheOldFile) {
  const std::string old_file = WriteSettingsText(MakeSettings(false, false, u"old host"));
  Prepare(old_file);
  SettingsStore store;
  ASSERT_EQ(store.settings(), MakeSettings(false, false, u"old host"));
  // 500 letters make the text far longer than the 64 bytes allowed below, so the write fails
  // part-way.
  store.settings().SetHost(std::u16string(500, u'n'));
  std::optional<std::string> error;
  {
    // The limit lasts only for this block, so the checks and the second Save run without it.
    const FileSizeLimit disk_full(64);
    error = store.Save();
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Cannot write file \"" + File().string() + "\". ", 0), 0u) << *error;
  EXPECT_EQ(ReadFile(File()), old_file);
  EXPECT_EQ(OtherEntries(), 0u);
  // Once the disk has room again, the next save goes through.
  EXPECT_EQ(store.Save(), std::nullopt);
  EXPECT_EQ(ReadFile(File()), WriteSettingsText(store.settings()));
}

TEST_F(SettingsStoreTest, ReplacedFileKeepsItsAccessRights) {
  Prepare(kMadeFile);
  // The mode rw-r----- must survive replacement; masking with perms::all below drops set-user,
  // set-group and sticky bits from the comparison.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  SettingsStore store;
  store.settings().SetHost(u"x");
  ASSERT_EQ(store.Save(), std::nullopt);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsStoreTest, FileThatIsALinkStaysALink) {
  // The settings name is a link to a file in another folder; after Save the name is still a link
  // and the new text is in the file it points to.
  const fs::path elsewhere = dirs_.data_dir() / "dotfiles";
  fs::create_directories(elsewhere);
  WriteFile(elsewhere / "RemoteSender.cfg", "object Settings: TSettings Host = 'linked' end");
  fs::create_directories(Folder());
  fs::create_symlink(elsewhere / "RemoteSender.cfg", File());
  SettingsStore store;
  EXPECT_EQ(store.settings(), MakeSettings(true, true, u"linked"));
  ASSERT_EQ(store.Save(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadFile(elsewhere / "RemoteSender.cfg"), WriteSettingsText(store.settings()));
}

TEST(ReadFileIfExists, SizeLimitFoldersAndMissingFiles) {
  test::TempDir temp;
  const fs::path file = temp.path() / "f";
  WriteFile(file, "0123456789");
  // The size limit is inclusive: 10 bytes read with 10 and throw with 9. A missing path and a
  // folder both give nullopt, while an empty file gives an empty string.
  EXPECT_EQ(ReadFileIfExists(file.string(), 10), "0123456789");
  EXPECT_THROW(ReadFileIfExists(file.string(), 9), std::runtime_error);
  EXPECT_EQ(ReadFileIfExists((temp.path() / "missing").string(), 10), std::nullopt);
  EXPECT_EQ(ReadFileIfExists(temp.path().string(), 10), std::nullopt);
  WriteFile(file, "");
  EXPECT_EQ(ReadFileIfExists(file.string(), 10), "");
}

TEST(LocalAppDataFolder, FromTheEnvironment) {
  // XDG_DATA_HOME counts only when absolute; an empty or relative value falls back to HOME plus
  // .local/share, and without an absolute HOME the result is empty. Non-empty results end in one
  // slash.
  const struct {
    const char* data_home;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/data/home", "/home/u", "/data/home/"},
      {"/data/home/", "/home/u", "/data/home/"},
      {"relative/data", "/home/u", "/home/u/.local/share/"},
      {"", "/home/u/", "/home/u/.local/share/"},
      {nullptr, "/home/u", "/home/u/.local/share/"},
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    const test::ScopedEnvVar data_home("XDG_DATA_HOME", c.data_home);
    const test::ScopedEnvVar home("HOME", c.home);
    EXPECT_EQ(GetLocalAppDataFolder(), c.expected)
        << (c.data_home ? c.data_home : "-") << " " << (c.home ? c.home : "-");
  }
}

// Without a per-user folder the file lives below the current folder.
TEST(SettingsStoreFallback, RelativePathFromTheCurrentFolder) {
  test::TempDir temp;
  const fs::path old_cwd = fs::current_path();
  // A relative settings path resolves against the current folder, so the test moves into a
  // temporary one and goes back afterwards.
  fs::current_path(temp.path());
  {
    const test::ScopedEnvVar data_home("XDG_DATA_HOME", nullptr);
    const test::ScopedEnvVar home("HOME", nullptr);
    SettingsStore store;
    EXPECT_EQ(store.settings_file_name(), "Quelvane/Remote Sender/RemoteSender.cfg");
    EXPECT_EQ(store.Save(), std::nullopt);
  }
  // Restored before the check, which uses the absolute path.
  fs::current_path(old_cwd);
  EXPECT_EQ(ReadFile(temp.path() / "Quelvane" / "Remote Sender" / "RemoteSender.cfg"), kMadeFile);
}

}  // namespace
}  // namespace qvr::client

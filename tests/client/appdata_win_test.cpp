// The settings store's platform layer on Windows: the shell's folder and the file calls,
// exercised in a temporary folder (the user's own settings file is never touched).
#include "base/windows_api.h"
// shlobj.h needs the declarations of windows.h first.
#include <shlobj.h>
// windows.h names its own ReplaceFile(W); the test calls client::ReplaceFile.
#undef ReplaceFile

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "client/appdata.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::client {
namespace {

namespace fs = std::filesystem;

// Reads the path in its wide form, which is UTF-16 on Windows, and widens each wchar_t into a
// char16_t for the UTF-8 conversion. This gives expected strings in the same encoding the client's
// functions take and return.
std::string Utf8(const fs::path& path) {
  const std::wstring wide = path.wstring();
  return base::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

TEST(AppDataWin, LocalAppDataFolderIsTheShellsWithBackslash) {
  wchar_t* known = nullptr;
  // The shell allocates the returned string, so it is released right after being copied into
  // `expected`.
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
  const fs::path expected(known);
  CoTaskMemFree(known);

  const std::string folder = client::GetLocalAppDataFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  // The client's folder must equal the shell's folder in UTF-8 with exactly one backslash
  // appended.
  EXPECT_EQ(folder, Utf8(expected) + "\\");
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(client::PathSeparator(), '\\');
}

TEST(AppDataWin, FolderChainIsCreatedWithNonAsciiNames) {
  test::TempDir temp;
  // The names are written as UTF-8 bytes: "ü" is C3 BC and "ß" is C3 9F. The literal is split
  // before "e" because a \x escape would otherwise swallow the hex digit e. The check below spells
  // the same names as wide literals, so the client must convert the chain from UTF-8.
  const std::string chain = Utf8(temp.path()) +
                            "\\Quelvane\\Gr\xC3\xBC\xC3\x9F"
                            "e\\Remote Sender\\";
  client::CreateFolderChain(chain);
  EXPECT_TRUE(fs::is_directory(temp.path() / "Quelvane" / L"Gr\u00FC\u00DFe" / "Remote Sender"));
  client::CreateFolderChain(chain);  // an existing chain is no failure
}

TEST(AppDataWin, ReplaceFileWritesExactBytesAndLeavesNoTemporary) {
  test::TempDir temp;
  const fs::path file = temp.path() / "RemoteSender.cfg";
  // The explicit length 16 keeps everything after the zero byte: 6 + 2 + 1 + 1 + 4 + 2 bytes. The
  // CR LF pairs and the byte FF must come back unchanged.
  const std::string first("object\r\n\0\xFF end\r\n", 16);
  client::ReplaceFile(Utf8(file), first);
  EXPECT_EQ(test::ReadFile(file), first);
  client::ReplaceFile(Utf8(file), "second");
  EXPECT_EQ(test::ReadFile(file), "second");
  // Only the target file may remain in the folder, so no temporary file is left beside it after
  // either replacement.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(AppDataWin, ReplaceFileInMissingFolderRaisesTheUsersText) {
  test::TempDir temp;
  const std::string path = Utf8(temp.path() / "missing" / "RemoteSender.cfg");
  try {
    client::ReplaceFile(path, "x");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    // rfind with position 0 returns 0 only when the text begins with the prefix.
    EXPECT_EQ(text.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << text;
    // The prefix is 20 characters before the path plus 3 after it. A longer text therefore carries
    // the system's reason.
    EXPECT_GT(text.size(), path.size() + 23) << "the system's reason follows";
  }
}

TEST(AppDataWin, ReadFileIfExistsTellsFilesFromFoldersAndLimitsTheSize) {
  test::TempDir temp;
  EXPECT_FALSE(client::ReadFileIfExists(Utf8(temp.path() / "none.cfg"), 100));
  // A folder is treated like a missing file: both give an empty result instead of an error.
  EXPECT_FALSE(client::ReadFileIfExists(Utf8(temp.path()), 100)) << "a folder is no file";

  const fs::path file = temp.path() / "RemoteSender.cfg";
  client::ReplaceFile(Utf8(file), std::string("a\0b", 3));
  EXPECT_EQ(client::ReadFileIfExists(Utf8(file), 3), std::string("a\0b", 3));
  // A limit equal to the file's 3 bytes is accepted, while a limit of 2 raises instead of
  // returning the bytes cut short.
  EXPECT_THROW(client::ReadFileIfExists(Utf8(file), 2), std::runtime_error);
}

}  // namespace
}  // namespace qvr::client

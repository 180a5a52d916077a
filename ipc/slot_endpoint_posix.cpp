/*
 * Maps a slot name to its socket and lock paths: the name becomes a file name of plain bytes, the
 * folder is found from the environment and checked to be a real directory of this user, and the
 * full path is bounded by the AF_UNIX address size. SlotFolder and SlotFolderProblem run the same
 * two folder checks, one giving a path, the other the words.
 */
#include "ipc/slot_endpoint_posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/codepage.h"

namespace qvr::ipc::posix {

namespace {

constexpr std::string_view kFolderName = "qvremote-slots";
constexpr std::string_view kLockSuffix = ".lock";

bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Why `path` is not a real directory of ours, made with mode 0700 when missing and allowed
// to; empty when it is one.
std::string PrivateFolderProblem(const std::string& path, bool create) {
  struct stat info {};
  // lstat does not follow a symlink, so a link in place of the folder fails the S_ISDIR check
  // below. A missing folder is made only with create; EEXIST from mkdir is accepted, as another
  // process may have made it meanwhile, and lstat runs again to see what is there.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT || !create) return path + ": " + std::strerror(errno);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot make " + path + ": " + std::strerror(errno);
    }
    if (::lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
  // Only type and owner are checked here; the 0700 mode is given only to a folder this call makes.
  if (info.st_uid != ::geteuid()) {
    return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  return {};
}

bool EnsurePrivateFolder(const std::string& path, bool create) {
  return PrivateFolderProblem(path, create).empty();
}

std::string BaseFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return runtime;
  return "/tmp/qvremote-" + std::to_string(::geteuid());
}

}  // namespace

std::string SlotFileName(std::u16string_view name) {
  const std::string utf8 = base::Utf16ToUtf8(name);
  std::string file;
  file.reserve(utf8.size());
  // For example "Foo.txt" gives "foo.txt", ".x" gives "%2Ex" and a space gives "%20"; each byte of
  // a multi-byte UTF-8 character is escaped on its own.
  for (const char raw : utf8) {
    char c = raw;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A leading dot would make a hidden file, or "." and "..".
    if (IsPlain(c) && !(c == '.' && file.empty())) {
      file.push_back(c);
    } else {
      AppendEscaped(file, static_cast<unsigned char>(c));
    }
  }
  // A socket file never ends in ".lock", so it never meets the lock file of another slot.
  if (EndsWith(file, kLockSuffix)) {
    // Only the dot is escaped: "a.lock" becomes "a%2Elock".
    file.replace(file.size() - kLockSuffix.size(), 1, "%2E");
  }
  return file;
}

std::string SlotFolder(bool create) {
  const std::string base = BaseFolder();
  if (!EnsurePrivateFolder(base, create)) return {};
  std::string folder = base + "/" + std::string(kFolderName);
  if (!EnsurePrivateFolder(folder, create)) return {};
  return folder;
}

std::string SlotFolderProblem() {
  const std::string base = BaseFolder();
  std::string problem = PrivateFolderProblem(base, true);
  if (problem.empty()) problem = PrivateFolderProblem(base + "/" + std::string(kFolderName), true);
  return problem;
}

std::optional<SlotEndpoint> ResolveEndpoint(std::u16string_view name, bool create_folder) {
  const std::string file = SlotFileName(name);
  if (file.empty()) return std::nullopt;
  const std::string folder = SlotFolder(create_folder);
  if (folder.empty()) return std::nullopt;
  SlotEndpoint endpoint;
  endpoint.socket_path = folder + "/" + file;
  // The path must stay below sun_path's size so its terminating null fits; the lock path, never
  // bound as a socket, may be longer.
  if (endpoint.socket_path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  endpoint.lock_path = endpoint.socket_path + std::string(kLockSuffix);
  return endpoint;
}

}  // namespace qvr::ipc::posix

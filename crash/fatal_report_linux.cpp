// Fatal reports on POSIX. The signal path uses only async-signal-safe calls (mkdir, open,
// write, backtrace_symbols_fd, raise) on texts prepared at installation; the terminate
// path runs on an intact heap and may format freely.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "crash/crash_report.h"
#include "crash/fatal_report.h"

namespace qvr::crash {

namespace {

constexpr std::size_t kMaxText = 4096;
constexpr int kMaxFrames = 64;

// Filled once by InstallFatalReport while allocation is still possible; the handlers only read
// these fixed buffers.
struct Prepared {
  char file[kMaxText];
  char folder[kMaxText];
  char header[kMaxText];  // program and platform lines
};
Prepared prepared;
// Set by whichever handler runs first, so a second fault during reporting writes no second report
// and goes straight to the default end.
volatile std::sig_atomic_t dying = 0;
// The handler runs on this buffer (SA_ONSTACK) for the thread that installed it, because an
// overflowed stack leaves no room for the handler.
alignas(16) char alternate_stack[64 * 1024];

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Longer texts are cut to kMaxText - 1 bytes so the terminator always fits.
void Copy(char (&target)[kMaxText], const std::string& text) {
  const std::size_t n = text.size() < kMaxText - 1 ? text.size() : kMaxText - 1;
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

// Loops because write may accept only part of the text; an error or a zero-byte write abandons the
// rest instead of retrying.
void Put(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t done = ::write(fd, text, left);
    if (done <= 0) return;
    text += done;
    left -= static_cast<std::size_t>(done);
  }
}

void PutNumber(int fd, long long value) {
  char digits[24];
  char* p = digits + sizeof digits;
  *--p = '\0';
  const bool negative = value < 0;
  // Negating in unsigned arithmetic handles the smallest long long, whose magnitude fits only in
  // the unsigned type; 24 bytes hold its 19 digits, the sign and the terminator.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  Put(fd, p);
}

// Makes every missing folder of the prepared path, one level after the other.
void MakeFolders() {
  char partial[kMaxText];
  // Example: "/home/u/.local" calls mkdir on "/home", "/home/u" and "/home/u/.local"; mkdir's
  // failure on folders that already exist is ignored. An empty folder makes no call.
  for (std::size_t i = 1; prepared.folder[i - 1] != '\0'; ++i) {
    if (prepared.folder[i] == '/' || prepared.folder[i] == '\0') {
      std::memcpy(partial, prepared.folder, i);
      partial[i] = '\0';
      ::mkdir(partial, 0700);
    }
  }
}

int OpenReportFile() {
  MakeFolders();
  // O_APPEND puts the report after the existing content; the size limit is left to
  // BugReportLog::EnforceLimit.
  return ::open(prepared.file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void PutHead(int fd) {
  char time[32];
  const std::size_t length = FormatUtc(std::time(nullptr), time);
  // Terminated here because Put measures its text with strlen.
  time[length] = '\0';
  Put(fd, kReportStart.data());
  Put(fd, "date/time : ");
  Put(fd, time);
  Put(fd, "\n");
  Put(fd, prepared.header);
}

void PutThread(int fd) {
  const long tid = ::syscall(SYS_gettid);
  Put(fd, "thread    : ");
  // On Linux the main thread's thread id equals the process id.
  if (tid == ::getpid()) {
    Put(fd, "main thread");
  } else {
    Put(fd, "thread ");
    PutNumber(fd, tid);
  }
  Put(fd, "\n");
}

void PutStack(int fd) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  Put(fd, "stack trace:\n");
  ::backtrace_symbols_fd(frames, count, fd);
  Put(fd, "\n");
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      return "signal";
  }
}

void OnFatalSignal(int signal) {
  if (dying == 0) {
    dying = 1;
    const int fd = OpenReportFile();
    if (fd >= 0) {
      PutHead(fd);
      Put(fd, "exception : fatal signal ");
      Put(fd, SignalName(signal));
      Put(fd, "\nmessage   : the program was stopped by signal ");
      PutNumber(fd, signal);
      Put(fd, "\n");
      PutThread(fd);
      PutStack(fd);
      ::close(fd);
    }
  }
  // The handler was installed for one shot: the default action now ends the process.
  ::raise(signal);
}

void OnTerminate() {
  if (dying == 0) {
    dying = 1;
    std::string type = "std::terminate";
    std::string message = "terminate called without an active exception";
    // Inside a terminate handler this yields the exception that led to the terminate, if there was
    // one; its type and message replace the defaults.
    if (std::exception_ptr error = std::current_exception()) {
      auto described = DescribeException(error);
      type = described.first;
      message = "terminate called after throwing: " + described.second;
    }
    const int fd = OpenReportFile();
    if (fd >= 0) {
      PutHead(fd);
      Put(fd, ("exception : " + type + "\nmessage   : " + message + "\n").c_str());
      PutThread(fd);
      PutStack(fd);
      ::close(fd);
    }
  }
  // Restores the default action first, so abort ends the process directly instead of entering
  // OnFatalSignal.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void InstallFatalReport(const std::filesystem::path& file) {
  // Everything the signal handler needs is formatted now, while allocation is allowed.
  Copy(prepared.file, file.string());
  Copy(prepared.folder, file.parent_path().string());
  Copy(prepared.header,
       "program   : " + ProgramDescription() + "\nplatform  : " + PlatformDescription() + "\n");
  // backtrace loads its unwinder on first use; do that now, not inside a signal handler.
  void* warm_up[1];
  ::backtrace(warm_up, 1);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);  // lets a stack overflow still be reported

  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  // SA_RESETHAND restores the default action on entry, so the raise at the end of OnFatalSignal
  // ends the process by the original signal.
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace qvr::crash

/*
 * Starts a child with fork and execve, its standard input, output and error on pipes whose
 * test-side ends are non-blocking. PumpOnce is the one poll round that drains output into out_ and
 * err_ and writes the pending input_ piece by piece. WaitForError, WaitForOutputLines and Wait
 * repeat it until their condition holds, the pipes are gone or the deadline passes. Reap then
 * collects the exit status into exit_code_, which Signal and the destructor check so that a pid
 * already reaped is never signalled.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, read entry by entry to build the child's.
extern char** environ;

namespace qvr::test {

namespace {

// -1 marks an end that is closed or was never opened.
struct Pipe {
  int read = -1;
  int write = -1;
};

// O_CLOEXEC keeps these ends out of any program the test execs; the copies dup2 makes onto 0, 1
// and 2 do not carry the flag, so the child keeps only its standard streams.
Pipe MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return Pipe{fds[0], fds[1]};
}

// Resetting to -1 makes a second close harmless, and PumpOnce reads -1 as a stream that is
// finished.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads and writes then return EAGAIN instead of blocking, so one quiet pipe cannot stall a poll
// round.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Rounded up so poll does not wake just before the deadline, e.g. 0.3 ms left gives 1; a deadline
// already passed gives 0, a poll that returns at once.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads what is there; false at end of file.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return false;
    // EAGAIN or EINTR means nothing more for now; any other error is treated like end of file.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

// The test's environment with `changes` made, as "NAME=value" entries.
std::vector<std::string> ChangedEnvironment(const std::vector<EnvChange>& changes) {
  // An entry is dropped only when its name is exactly a change's name: a change to PATH drops
  // PATH=/bin but not PATHEXT=x. Set values are then appended; removals leave nothing.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool changed = std::any_of(changes.begin(), changes.end(), [&](const EnvChange& c) {
      return text.size() > c.name.size() && text.starts_with(c.name) && text[c.name.size()] == '=';
    });
    if (!changed) entries.emplace_back(text);
  }
  for (const EnvChange& change : changes) {
    if (change.value) entries.push_back(change.name + "=" + *change.value);
  }
  return entries;
}

// The pointers point into `strings`, which must outlive them unchanged; execve needs the closing
// null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  // Writing to the input of a child that has ended must fail, not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  // Everything the child needs is made before the fork: between fork and exec it may only
  // make the calls that are safe in a copy of a process with threads.
  std::vector<std::string> arg_strings = {program};
  // argv[0] is the program path itself.
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(arg_strings);
  std::vector<std::string> env_strings = ChangedEnvironment(options.env);
  std::vector<char*> envp = Pointers(env_strings);
  Pipe in = MakePipe();
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  // Closed before the fork, so that no process ever holds a reading end.
  if (options.error_unread) CloseFd(err.read);
  // In the child, a failed execve ends it with 127, which Wait reports as its exit code; _exit
  // skips the exit handlers copied from the test.
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in.read, STDIN_FILENO);
    ::dup2(out.write, STDOUT_FILENO);
    ::dup2(err.write, STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in.read);
  ::close(out.write);
  ::close(err.write);
  // err_fd_ stays -1 when error_unread closed its reading end.
  in_ = in.write;
  out_fd_ = out.read;
  err_fd_ = err.read;
  SetNonBlocking(in_);
  SetNonBlocking(out_fd_);
  if (err_fd_ >= 0) SetNonBlocking(err_fd_);
}

// The wait has no limit, so a killed child is always reaped and never left as a zombie.
ChildProcess::~ChildProcess() {
  if (!exit_code_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  CloseFd(in_);
  CloseFd(out_fd_);
  CloseFd(err_fd_);
}

// Empty input closes standard input at once, so the child sees end of file; without any SendInput
// the pipe stays open and unwritten.
void ChildProcess::SendInput(std::string bytes) {
  input_ = std::move(bytes);
  input_at_ = 0;
  input_given_ = true;
  if (input_.empty()) CloseFd(in_);
}

void ChildProcess::Signal(int number) {
  if (!exit_code_) ::kill(pid_, number);  // a reaped child's number may be another's now
}

std::optional<int> ChildProcess::Stop(int number, std::chrono::milliseconds limit) {
  Signal(number);
  return Wait(limit);
}

// True means call again; false once no pipe is left, or when poll timed out or failed with
// anything but EINTR.
bool ChildProcess::PumpOnce(Clock::time_point deadline) {
  pollfd fds[3];
  nfds_t count = 0;
  if (out_fd_ >= 0) fds[count++] = pollfd{out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[count++] = pollfd{err_fd_, POLLIN, 0};
  const bool writing = input_given_ && in_ >= 0;
  if (writing) fds[count++] = pollfd{in_, POLLOUT, 0};
  if (count == 0) return false;
  const int ready = ::poll(fds, count, MillisecondsLeft(deadline));
  if (ready <= 0) return ready < 0 && errno == EINTR;
  // Both pipes are drained whichever one poll marked; non-blocking reads make that harmless.
  if (out_fd_ >= 0 && !Drain(out_fd_, out_)) CloseFd(out_fd_);
  if (err_fd_ >= 0 && !Drain(err_fd_, err_)) CloseFd(err_fd_);
  if (writing) {
    const ssize_t put = ::write(in_, input_.data() + input_at_, input_.size() - input_at_);
    if (put > 0) input_at_ += static_cast<std::size_t>(put);
    // A hard write error, such as EPIPE now that SIGPIPE is ignored, gives up the rest of the
    // input.
    if (put < 0 && errno != EAGAIN && errno != EINTR) input_at_ = input_.size();
    if (input_at_ == input_.size()) CloseFd(in_);
  }
  return true;
}

// Polls waitpid every 5 ms; a signal gives 128 plus its number, e.g. SIGKILL (9) gives 137.
bool ChildProcess::Reap(bool wait, Clock::time_point deadline) {
  while (!exit_code_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (!wait || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The last check after the loop catches text that arrived in the final round.
bool ChildProcess::WaitForError(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (err_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !PumpOnce(deadline))
      return err_.find(text) != std::string::npos;
  }
  return true;
}

// Counts every '\n' in all output collected so far, not only new output.
bool ChildProcess::WaitForOutputLines(std::size_t count, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto lines = [this] {
    return static_cast<std::size_t>(std::count(out_.begin(), out_.end(), '\n'));
  };
  while (lines() < count) {
    if (Clock::now() >= deadline || !PumpOnce(deadline)) return lines() >= count;
  }
  return true;
}

// Pumping stops once every pipe has closed or the deadline passes; Reap then waits out the rest of
// the same deadline.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && PumpOnce(deadline)) {
  }
  if (!Reap(true, deadline)) return std::nullopt;
  return exit_code_;
}

// Exit code -1 when it did not end in time; the child's destructor then kills it.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::string input) {
  ChildProcess child(program, args);
  child.SendInput(std::move(input));
  const std::optional<int> code = child.Wait();
  return ChildResult{code.value_or(-1), child.out(), child.err()};
}

}  // namespace qvr::test

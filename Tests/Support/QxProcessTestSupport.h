// QxProcessTestSupport.h - running a command line as a user does, through
// the shell, with its exit code and its standard output and standard error
// kept apart.
#pragma once

#include <poll.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

struct QxShellRun {
  int exitCode = -1;   // -1: killed by a signal, or could not start
  std::string out;     // standard output
  std::string err;     // standard error
  std::string output;  // both, standard output first, for tests that look for a line anywhere
  long peakKiB = 0;    // the most memory the command held at once (its largest process), in KiB
};

enum class QxStdout { kCaptured, kClosedPipe };

// Runs `sh -c COMMAND`; COMMAND is shell text, quoted as a user quotes it.
// With kClosedPipe, standard output is a pipe whose reading end is already
// closed.
inline QxShellRun QxRunShell(const std::string& command, QxStdout stdoutMode = QxStdout::kCaptured) {
  QxShellRun run;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return run;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  // A process started from this one starts with this one's peak of memory as its own: the peak is set back
  // to what this process holds now, so that the command's is its own where it holds more.
  if (const int peak = open("/proc/self/clear_refs", O_WRONLY); peak >= 0) {
    (void)!write(peak, "5", 1);
    close(peak);
  }
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (stdoutMode == QxStdout::kClosedPipe) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  if (spawned != 0) {
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = outPipe[0] >= 0 ? 2 : 1;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.peakKiB = usage.ru_maxrss;
  run.output = run.out + run.err;
  return run;
}

// Whether `text` stands in `output`, and how often.
inline bool Has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }
inline size_t Count(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t pos = output.find(text); pos != std::string::npos; pos = output.find(text, pos + 1)) ++n;
  return n;
}

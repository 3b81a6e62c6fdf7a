// QxBenchHostProcess.h - runs a host as a process of its own, its output
// discarded, and measures what it took: the wall time, the peak resident
// memory and how it ended. The host benchmarks share it, with the temporary
// folder they write their rule files to.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct QxBenchHostRun {
  bool exited = false;  // ran and exited; false when it could not start or was killed
  int exitCode = -1;    // its exit code, when it exited
  double seconds = 0;   // wall time from its start to its end
  long peakKiB = -1;    // its peak resident memory (ru_maxrss)
};

// Runs `host ARGS...` with standard output and error on /dev/null and waits for it.
inline QxBenchHostRun QxBenchRunHost(const std::string& host, const std::vector<std::string>& args) {
  // A process started from this one starts with this one's peak as its own: it is set back to what this one holds.
  if (const int peak = open("/proc/self/clear_refs", O_WRONLY); peak >= 0) {
    (void)!write(peak, "5", 1);
    close(peak);
  }
  std::vector<char*> argv{const_cast<char*>(host.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  QxBenchHostRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  const pid_t waited = wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (waited != pid || !WIFEXITED(status)) return run;
  run.exited = true;
  run.exitCode = WEXITSTATUS(status);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// A path in the temporary folder ($TMPDIR, else /tmp) for a file of this
// process: PREFIX-PID-NAME.
inline std::string QxBenchTempPath(const std::string& prefix, const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "-" + std::to_string(getpid()) + "-" + name;
}

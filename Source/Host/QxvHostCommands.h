// QxvHostCommands.h - the commands of the stand-in host.
#pragma once

#include <string>
#include <vector>

inline constexpr int kQxvHostOk = 0;
inline constexpr int kQxvHostRefused = 1;
inline constexpr int kQxvHostUsage = 2;

struct QxvHostOptions {
  std::string component;
  std::vector<std::string> arguments;
};

int QxvHostInfo(const QxvHostOptions& options);
int QxvHostInit(const QxvHostOptions& options);
int QxvHostPov(const QxvHostOptions& options);
int QxvHostRun(const QxvHostOptions& options);

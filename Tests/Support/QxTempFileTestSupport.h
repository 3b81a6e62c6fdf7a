// QxTempFileTestSupport.h - a file of this test process in the test folder:
// its name carries the process ID, so that two runs of the suite side by
// side never share one, and it is removed at the end of the scope.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

class QxTestTempFile {
 public:
  QxTestTempFile(const std::string& name, const std::string& text)
      : m_path(testing::TempDir() + std::to_string(getpid()) + "-" + name) {
    std::ofstream(m_path, std::ios::binary) << text;
  }
  ~QxTestTempFile() { std::remove(m_path.c_str()); }
  QxTestTempFile(const QxTestTempFile&) = delete;
  QxTestTempFile& operator=(const QxTestTempFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The scripts of scripts/ as a user runs them: their usage, their refusals,
// and what they print, over build folders of this test (QX_BUILD_ROOT) whose
// build steps, tests and host are small stand-ins, so that no test builds
// the project.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QxProcessTestSupport.h"
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Script(const std::string& name) { return std::string(QX_SOURCE_DIR) + "/scripts/" + name; }

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A build root of this test, removed at the end: each variant folder that a
// test fills looks configured to scripts/build (a cache and a build.ninja).
class BuildRoot {
 public:
  BuildRoot() {
    std::string pattern = testing::TempDir() + "qx-scripts-XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~BuildRoot() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  BuildRoot(const BuildRoot&) = delete;
  BuildRoot& operator=(const BuildRoot&) = delete;

  const std::string& Path() const { return m_path; }

  // A variant folder whose build runs these ninja build lines (after a rule
  // `step`, which runs $cmd), and whose tests are these CTest lines.
  void Variant(const std::string& variant, const std::string& buildLines, const std::string& tests = "") const {
    const std::string dir = m_path + "/" + variant;
    fs::create_directories(dir);
    std::ofstream(dir + "/CMakeCache.txt") << "CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_MAKE_PROGRAM:FILEPATH=ninja\n"
                                        << "CMAKE_PROJECT_NAME:STATIC=Stand-in\n";
    std::ofstream(dir + "/build.ninja") << "rule step\n  command = $cmd\n  description = Building CXX object $out\n"
                                        << buildLines;
    std::ofstream(dir + "/CTestTestfile.cmake") << tests;
  }
  // Every variant folder builds nothing but fails at once, so that a test
  // that runs scripts/test never builds the project in its root.
  void EveryVariantFails() const {
    for (const char* variant : {"plain", "asan", "tsan", "fuzz"})
      Variant(variant, "build all: step\n  cmd = exit 1\ndefault all\n");
  }
  void File(const std::string& relative, const std::string& text, bool executable = false) const {
    const fs::path path = m_path + "/" + relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }

  // The script run with this root, after the environment settings given.
  QxShellRun Run(const std::string& script, const std::string& args, const std::string& env = "") const {
    return QxRunShell("QX_BUILD_ROOT=" + m_path + " " + env + " " + Script(script) + " " + args);
  }

 private:
  std::string m_path;
};

const char* const kScripts[] = {"build", "run-sample", "setup", "test"};

TEST(Scripts, HelpPrintsTheUsageAndDoesNothingElse) {
  // Stand-ins for the package tools, which say when the setup asked them.
  BuildRoot tools;
  for (const char* tool : {"dpkg-query", "apt-get", "sudo"})
    tools.File(std::string("bin/") + tool, "#!/bin/sh\ntouch " + tools.Path() + "/asked\nexit 1\n", true);
  const std::string path = "PATH=" + tools.Path() + "/bin:$PATH";
  for (const char* script : kScripts) {
    for (const char* option : {"--help", "-h"}) {
      BuildRoot root;
      const QxShellRun run = root.Run(script, option, path);
      EXPECT_FALSE(fs::exists(tools.Path() + "/asked")) << script << " " << option << " ran the setup";
      EXPECT_EQ(run.exitCode, 0) << script << " " << option << "\n" << run.output;
      EXPECT_EQ(run.out.rfind(std::string("usage: scripts/") + script, 0), 0u) << script << "\n" << run.out;
      EXPECT_EQ(run.err, "") << script;
      // Nothing was built or run: the build root is as empty as it was.
      EXPECT_TRUE(fs::is_empty(root.Path())) << script << " " << option;
    }
  }
}

TEST(Scripts, AnUnknownArgumentIsRefusedWithOneLineAndExitCode2) {
  struct Row {
    const char* script;
    const char* args;
    const char* message;
  } rows[] = {
      {"build", "--no-such-option", "scripts/build: unknown option --no-such-option; try 'scripts/build --help'\n"},
      {"build", "plain --no-such-option", "scripts/build: unknown option --no-such-option; try 'scripts/build --help'\n"},
      {"build", "nosuch", "scripts/build: unknown variant nosuch (plain, asan, tsan or fuzz); try 'scripts/build --help'\n"},
      {"run-sample", "--no-such-option",
       "scripts/run-sample: unknown argument --no-such-option; try 'scripts/run-sample --help'\n"},
      {"run-sample", "plain", "scripts/run-sample: unknown argument plain; try 'scripts/run-sample --help'\n"},
      {"setup", "--no-such-option", "scripts/setup: unknown argument --no-such-option; try 'scripts/setup --help'\n"},
      {"setup", "--help extra", "scripts/setup: unknown argument extra; try 'scripts/setup --help'\n"},
      {"test", "--no-such-option",
       "scripts/test: unknown argument --no-such-option (a variant is plain, asan, tsan or fuzz); try 'scripts/test "
       "--help'\n"},
      {"test", "plain nosuch",
       "scripts/test: unknown argument nosuch (a variant is plain, asan, tsan or fuzz); try 'scripts/test --help'\n"},
  };
  for (const Row& r : rows) {
    BuildRoot root;
    const QxShellRun run = root.Run(r.script, r.args);
    EXPECT_EQ(run.exitCode, 2) << r.script << " " << r.args << "\n" << run.output;
    EXPECT_EQ(run.err, r.message) << r.script << " " << r.args;
    EXPECT_EQ(run.out, "") << r.script << " " << r.args;
    EXPECT_TRUE(fs::is_empty(root.Path())) << r.script << " " << r.args;
  }
}

// Two programs' tests as ctest sees them: the label names the program.
std::string Tests(bool failing) {
  return std::string("add_test(First.Passes /bin/sh -c \"echo output-of-a-passing-test\")\n"
                     "set_tests_properties(First.Passes PROPERTIES LABELS QxFirstTests)\n"
                     "add_test(Second.Passes /bin/sh -c \"exit 0\")\n"
                     "set_tests_properties(Second.Passes PROPERTIES LABELS QxSecondTests)\n"
                     "add_test(Second.Other /bin/sh -c \"") +
         (failing ? "echo output-of-a-failing-test; exit 1" : "exit 0") +
         "\")\n"
         "set_tests_properties(Second.Other PROPERTIES LABELS QxSecondTests)\n";
}

TEST(Scripts, TestPrintsOneLinePerProgramAndTheOutputOfWhatFailed) {
  BuildRoot root;
  root.EveryVariantFails();
  root.Variant("plain", "build all: phony\ndefault all\n", Tests(true));
  const QxShellRun run = root.Run("test", "plain");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.out, "   QxFirstTests: 1 test passed (")) << run.out;
  EXPECT_TRUE(Has(run.out, "   QxSecondTests: 1 of 2 tests FAILED (")) << run.out;
  EXPECT_TRUE(Has(run.out, "output-of-a-failing-test")) << run.out;
  // Not ctest's line per test, nor the output of what passed: those stay in the log.
  EXPECT_FALSE(Has(run.out, "Start ")) << run.out;
  EXPECT_FALSE(Has(run.out, "Passed")) << run.out;
  EXPECT_FALSE(Has(run.out, "output-of-a-passing-test")) << run.out;
  const std::string log = FileText(root.Path() + "/plain/ctest.log");
  EXPECT_EQ(Count(log, "Start "), 3u) << log;
  // Only the variant named ran, and the closing lines are those of every run.
  for (const char* other : {"asan", "tsan", "fuzz"}) EXPECT_FALSE(Has(run.out, std::string("== ") + other)) << run.out;
  EXPECT_TRUE(Has(run.out,
                  "\n[plain] 67% tests passed, 1 tests failed out of 3\n"
                  "tests: 2 passed, 1 failed out of 3; fuzz targets: skipped (not asked for)\n"
                  "FAILED:\n"
                  "  [plain] Second.Other (Failed)\n"))
      << run.out;

  root.Variant("plain", "build all: phony\ndefault all\n", Tests(false));
  const QxShellRun passing = root.Run("test", "plain");
  EXPECT_EQ(passing.exitCode, 0) << passing.output;
  EXPECT_TRUE(Has(passing.out, "   QxSecondTests: 2 tests passed (")) << passing.out;
  EXPECT_TRUE(Has(passing.out,
                  "\n[plain] 100% tests passed, 0 tests failed out of 3\n"
                  "tests: 3 passed, 0 failed out of 3; fuzz targets: skipped (not asked for)\n"))
      << passing.out;
  EXPECT_FALSE(Has(passing.out, "FAILED")) << passing.out;
}

// A fault sweep's program line adds the sweep's own count, the arms summed
// over its rows' lines (a row's name may hold ": ") and where each point was
// armed.
TEST(Scripts, TestSaysWhatAFaultSweepRan) {
  BuildRoot root;
  root.EveryVariantFails();
  std::string tests;
  for (const auto& [name, line] : std::vector<std::pair<std::string, std::string>>{
           {"Sweep.Entries", "fault sweep: 3 rows for 4 dispatch entries (1 excused), 12 arms"},
           {"Sweep.Arming", "fault sweep: each point armed at every call up to the 300th, then at every 10th"},
           {"Row.First", "fault sweep: QX.First: 5 arms (calls passed: Allocation 5)"},
           {"Row.Second", "fault sweep: the second: call: 4 arms (calls passed: operator new 4)"},
           {"Row.Third", "fault sweep: QX.Third: 2 arms (calls passed: SafeArrayCreate 2)"}})
    tests += "add_test(" + name + " /bin/sh -c \"echo '" + line + "'\")\n" + "set_tests_properties(" + name +
             " PROPERTIES LABELS QxSweepTests)\n";
  root.Variant("plain", "build all: phony\ndefault all\n", tests);
  const QxShellRun run = root.Run("test", "plain");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out,
                  " s)\n     fault sweep: 3 rows for 4 dispatch entries (1 excused), 12 arms (11 swept in 3 rows); each "
                  "point armed at every call up to the 300th, then at every 10th\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "   QxSweepTests: 5 tests passed (")) << run.out;
}

TEST(Scripts, TestFailsWhenABuildFailsOrNoTestRuns) {
  BuildRoot root;
  root.EveryVariantFails();
  root.Variant("asan", "build all: step\n  cmd = echo compiler-error-text; exit 1\ndefault all\n", Tests(false));
  root.Variant("plain", "build all: phony\ndefault all\n", "");
  const QxShellRun run = root.Run("test", "plain asan");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "compiler-error-text")) << run.output;
  EXPECT_TRUE(Has(run.out,
                  "\n[plain] no test ran, see " + root.Path() + "/plain/ctest.log\n[asan] the build failed\n"
                  "tests: 0 passed, 1 failed out of 1; fuzz targets: skipped (not asked for)\n"
                  "FAILED:\n"
                  "  [plain] ctest did not finish, see " + root.Path() + "/plain/ctest.log\n"
                  "  [asan] the build (its errors are above)\n"))
      << run.out;
}

// scripts/test keeps a build's own output in its log while the build
// succeeds, shows the log's end when it fails, and all of it under --verbose.
TEST(Scripts, TestShowsTheBuildsOutputOnlyWhenItFailsOrAskedTo) {
  BuildRoot root;
  root.EveryVariantFails();
  root.Variant("plain", "build all: step\n  cmd = echo compiler-output-of-a-good-build\ndefault all\n", Tests(false));
  const QxShellRun quiet = root.Run("test", "plain");
  EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_FALSE(Has(quiet.output, "compiler-output-of-a-good-build")) << quiet.output;
  const std::string log = FileText(root.Path() + "/plain/build.log");
  EXPECT_TRUE(Has(log, "compiler-output-of-a-good-build")) << log;

  const QxShellRun verbose = root.Run("test", "--verbose plain");
  EXPECT_EQ(verbose.exitCode, 0) << verbose.output;
  EXPECT_TRUE(Has(verbose.output, "compiler-output-of-a-good-build")) << verbose.output;
  EXPECT_TRUE(Has(verbose.out, "tests: 3 passed, 0 failed out of 3; fuzz targets: skipped (not asked for)\n"))
      << verbose.out;

  root.Variant("plain", "build all: step\n  cmd = echo compiler-error-text; exit 1\ndefault all\n", Tests(false));
  const QxShellRun failed = root.Run("test", "plain");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_TRUE(Has(failed.err, "The build failed; the end of " + root.Path() + "/plain/build.log:\n")) << failed.err;
  EXPECT_TRUE(Has(failed.err, "compiler-error-text")) << failed.err;
}

TEST(Scripts, AQuietBuildSaysHowFarItIsEveryFewSeconds) {
  BuildRoot root;
  root.Variant("plain", "build a: step\n  cmd = sleep 2.5\nbuild b: step\n  cmd = sleep 2.5\n"
                        "build all: phony a b\ndefault all\n");
  const QxShellRun run = root.Run("build", "--quiet plain", "QX_PROGRESS_SECONDS=1 CMAKE_BUILD_PARALLEL_LEVEL=1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Building everything in " + root.Path() + "/plain: 2 steps (log: ")) << run.out;
  EXPECT_GE(Count(run.out, " of 2 steps done\n"), 2u) << run.out;
  EXPECT_FALSE(Has(run.out, "Building CXX object")) << run.out;  // ninja's own lines stay in the log

  root.Variant("plain", "build all: step\n  cmd = echo compiler-error-text; exit 1\ndefault all\n");
  const QxShellRun failed = root.Run("build", "--quiet plain");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_TRUE(Has(failed.err, "The build failed; the end of " + root.Path() + "/plain/build.log:\n")) << failed.err;
  EXPECT_TRUE(Has(failed.err, "compiler-error-text")) << failed.err;
}

// -j N caps the compile jobs: two steps that must not overlap pass under
// -j 1 and collide under -j 2; a count that is no number is refused.
TEST(Scripts, BuildCapsTheCompileJobs) {
  BuildRoot root;
  const std::string step = "  cmd = mkdir " + root.Path() + "/busy && sleep 1 && rmdir " + root.Path() + "/busy\n";
  root.Variant("plain", "build a: step\n" + step + "build b: step\n" + step + "build all: phony a b\ndefault all\n");
  for (const char* jobs : {"-j 1", "-j1", "--jobs=1"}) {
    const QxShellRun run = root.Run("build", std::string(jobs) + " plain", "CMAKE_BUILD_PARALLEL_LEVEL=8");
    EXPECT_EQ(run.exitCode, 0) << jobs << "\n" << run.output;
    fs::remove(root.Path() + "/plain/.ninja_log");
  }
  const QxShellRun both = root.Run("build", "--quiet -j 2 plain");
  EXPECT_EQ(both.exitCode, 1) << both.output;
  for (const char* bad : {"-j 0", "-j x", "-j"}) {
    const QxShellRun run = root.Run("build", std::string(bad) + " plain");
    EXPECT_EQ(run.exitCode, 2) << bad << "\n" << run.output;
    EXPECT_TRUE(Has(run.err, "scripts/build: -j needs a number of jobs of 1 or more")) << bad << "\n" << run.err;
  }
  const QxShellRun help = root.Run("build", "--help");
  EXPECT_TRUE(Has(help.out, "  -j N, --jobs N\n")) << help.out;
  EXPECT_TRUE(Has(help.out, "$CMAKE_BUILD_PARALLEL_LEVEL")) << help.out;
}

// The first call of scripts/qxvhost builds the host, which takes minutes:
// it says so before the build, on stderr, and only while there is no host.
TEST(Scripts, QxvhostSaysThatTheFirstCallBuildsTheHost) {
  BuildRoot root;
  root.File("stub-host", "#!/bin/sh\necho \"host $*\"\n", true);
  root.Variant("plain", "build Source/Host/qxvhost: step\n  cmd = cp " + root.Path() +
                            "/stub-host Source/Host/qxvhost\nbuild qxvhost: phony Source/Host/qxvhost\n");
  const QxShellRun first = root.Run("qxvhost", "--help");
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.out, "host --help\n");
  EXPECT_EQ(first.err.rfind("scripts/qxvhost: the host is not built yet; building it first, which takes as long "
                            "as scripts/run-sample",
                            0),
            0u)
      << first.err;
  const QxShellRun again = root.Run("qxvhost", "--help");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(again.out, "host --help\n");
  EXPECT_FALSE(Has(again.err, "not built yet")) << again.err;
}

// The README's command lines run as written from the repository's root:
// the host is scripts/qxvhost there, not a qxvhost on the PATH.
TEST(Scripts, TheReadmesCommandsNameScriptsQxvhost) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/README.md");
  std::string line;
  bool inBlock = false;
  size_t commands = 0;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    EXPECT_NE(line.rfind("qxvhost ", 0), 0u) << line;
    EXPECT_NE(line.rfind("$ qxvhost ", 0), 0u) << line;
    commands += line.rfind("scripts/qxvhost ", 0) == 0 || line.rfind("$ scripts/qxvhost ", 0) == 0;
  }
  EXPECT_GE(commands, 15u);
}

// A stand-in host that prints its arguments, and fails (exit 1) for a run of `failing`.
void StandInHost(const BuildRoot& root, const std::string& failing) {
  root.Variant("plain", "build qxvhost: phony\n");
  root.File("plain/Source/Host/qxvhost",
            "#!/bin/sh\necho \"host $*\"\ncase \"$*\" in *'" + failing + "'*) exit 1 ;; esac\nexit 0\n", true);
}

TEST(ScriptsRunSample, EndsWithOneLineSayingWhatRanAndThatItPassed) {
  BuildRoot root;
  StandInHost(root, "no-such-sample");
  const QxShellRun run = root.Run("run-sample", "");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Has(run.out, "== qxvhost info\nhost info\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "host run samples/sample-arithmetic.vbs\n")) << run.out;
  const std::string last = "\nrun-sample: passed: qxvhost info, init and 10 runs of the rule files of samples/ "
                           "against the sample application\n";
  EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), last.size())), last) << run.out;
}

TEST(ScriptsRunSample, AFailingRunEndsItWithTheHostsExitCodeAndSaysWhich) {
  BuildRoot root;
  StandInHost(root, "sample-exp.vbs --routine");
  const QxShellRun run = root.Run("run-sample", "");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.err,
            "run-sample: FAILED: qxvhost run samples/sample-exp.vbs --routine StatementDataUnit exited with 1, after 4 "
            "runs that passed\n");
  EXPECT_FALSE(Has(run.out, "sample-consolidation")) << run.out;  // nothing after it ran
  EXPECT_FALSE(Has(run.out, "passed:")) << run.out;
}

}  // namespace

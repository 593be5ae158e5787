// The program from the outside: flags, errors and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Result {
  int code;
  std::string out;
};

Result run(const std::string& args) {
  const char* bin = ARCADE7_BINARY;
  std::string dir = testing::TempDir() + "arcade7-cli";
  std::string cmd = std::string(bin) + " --data-dir " + dir + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Cli, BadFlagsAndUnknownScenesFailWithAClearMessage) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--frobnicate", "unknown flag '--frobnicate'"},
      {"--frames", "--frames needs a value"},
      {"--frames ten", "--frames takes a whole number"},
      {"--seed -3", "--seed takes a whole number"},
      {"--set novalue", "--set takes KEY=VALUE"},
      {"--headless --scene NoSuchScene --frames 1", "unknown scene 'NoSuchScene'"},
  };
  for (auto& c : cases) {
    Result r = run(c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << " printed: " << r.out;
  }
}

TEST(Cli, HeadlessRunsAndBenchReportsFrameCosts) {
  Result r = run("--headless --frames 5 --seed 3");
  EXPECT_EQ(r.code, 0) << r.out;
  Result b = run("--bench --frames 50 --seed 3");
  EXPECT_EQ(b.code, 0) << b.out;
  EXPECT_NE(b.out.find("frames 50  median"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("p99"), std::string::npos) << b.out;
  Result h = run("--help");
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
}

}  // namespace

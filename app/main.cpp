/*
 * Parses the command line, then prints the help, reports a bad flag with exit code 2, or runs.
 */
#include <cstdio>

#include "app/options.h"
#include "app/run.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = app::parse_options(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "arcade7: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(app::usage(), stdout);
    return 0;
  }
  return app::run(*options);
}

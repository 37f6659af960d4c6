/*
 * Hands command lines to program_info_answer in the form main receives them, program name first,
 * and judges the text it returns. The first test settles which argument lists get an answer at
 * all; the second checks what the two answers contain.
 */
#include "start/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only "--help" or "--version" as the one argument is such a request; every
// other command line belongs to the door.
TEST(ProgramInfo, AnswersOnlyTheRequestAlone) {
  struct Case {
    std::vector<const char*> args;
    const char* starts;  // nullptr: no answer, the door runs
  } cases[] = {
      {{"--help"}, "Usage: tindrel "},
      {{"--version"}, "tindrel "},
      {{}, nullptr},
      {{""}, nullptr},
      {{"--help", "/N2"}, nullptr},
      {{"/N2", "--version"}, nullptr},
      {{"--HELP"}, nullptr},
      {{"-h"}, nullptr},
      {{"--help="}, nullptr},
      {{"?"}, nullptr},
      {{"/?"}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tindrel"};
    // No null pointer follows the last word, so the count passed below is the bound on argv; for
    // the empty case it is 1.
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const char* answer = program_info_answer(static_cast<int>(argv.size()), argv.data());
    if (c.starts == nullptr) {
      EXPECT_EQ(answer, nullptr);
    } else {
      ASSERT_NE(answer, nullptr);
      // Searching backwards from position 0 can match only at the very start of the answer.
      EXPECT_EQ(std::string(answer).rfind(c.starts, 0), 0u) << answer;
    }
  }
}

TEST(ProgramInfo, VersionIsOneLineAndUsageNamesEveryOptionAndStatus) {
  const char* version_argv[] = {"tindrel", "--version"};
  std::string version = program_info_answer(2, version_argv);
  EXPECT_EQ(version, "tindrel " TINDREL_VERSION "\n");
  const char* help_argv[] = {"tindrel", "--help"};
  std::string usage = program_info_answer(2, help_argv);
  // The leading blank keeps a status such as 64 from being found inside a longer number like 164.
  for (const char* word : {"/Nnode", "/Pdrop-path", "/L", "/M", "/S", "--help", "--version",
                           "--init DIR", "--nodes N", "--check DIR", " 64 ", " 66 ", " 69 ", " 78", "tindrel(1)"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace

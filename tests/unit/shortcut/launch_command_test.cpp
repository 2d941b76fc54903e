/*
 * Checks how parse_launch_command reads the command-line arguments. No argument and --autostart
 * both mean an ordinary run, --correct-selection and --help (or -h) have commands of their own,
 * and anything else is refused with an error that names it. launch_usage must mention both options
 * and a key binding that runs the program with --correct-selection.
 */
#include "core/host/launch_command.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(LaunchCommandTest, ReadsEachKnownStart) {
  const struct {
    std::vector<std::string_view> args;
    LaunchCommand expected;
  } cases[] = {
      {{}, LaunchCommand::kRun},
      {{"--autostart"}, LaunchCommand::kRun},
      {{"--correct-selection"}, LaunchCommand::kCorrectSelection},
      {{"--help"}, LaunchCommand::kHelp},
      {{"-h"}, LaunchCommand::kHelp},
  };
  for (const auto& c : cases) {
    const auto command = parse_launch_command(c.args);
    ASSERT_TRUE(command) << command.error();
    // When the command differs, names the argument that was read, or "(none)" for the empty list.
    EXPECT_EQ(*command, c.expected) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

TEST(LaunchCommandTest, RefusesWhatItDoesNotKnowAndNamesIt) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view named;
  } cases[] = {
      {{"--correct"}, "--correct"},
      {{"correct-selection"}, "correct-selection"},
      {{"--correct-selection", "--help"}, "at most one option"},
  };
  // A near miss and the option without its dashes are each refused by name; two valid options
  // together are refused with "at most one option".
  for (const auto& c : cases) {
    const auto command = parse_launch_command(c.args);
    ASSERT_FALSE(command) << c.named;
    EXPECT_NE(command.error().find(c.named), std::string::npos) << command.error();
  }
}

TEST(LaunchCommandTest, UsageListsTheCommandTriggerAndItsBinding) {
  const std::string usage = launch_usage("tavro");
  EXPECT_NE(usage.find("--correct-selection"), std::string::npos);
  EXPECT_NE(usage.find("bindsym --release Ctrl+Shift+r exec tavro --correct-selection"),
            std::string::npos);
  EXPECT_NE(usage.find("--help"), std::string::npos);
}

}  // namespace
}  // namespace tavro

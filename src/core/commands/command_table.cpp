#include "core/commands/command_table.h"

#include <algorithm>
#include <array>

#include "core/commands/argument_decoder.h"

namespace tavro::commands {
namespace {

struct Context {
  CommandBodies& bodies;
  AppHandle& app;
  StateRegistry& state;
};

using Run = CommandResult (*)(Context&, const nlohmann::json& args);

struct Entry {
  std::string_view name;
  bool runs_as_task;
  Run run;
};

// Decodes the arguments in order and stops at the first refusal; the body runs only when every
// argument decoded.
constexpr Entry kEntries[] = {
    {"correct_text", true,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto text = decode_text(a, "text", "correct_text");
       if (!text) return tl::unexpected(text.error());
       auto language = decode_text(a, "language", "correct_text");
       if (!language) return tl::unexpected(language.error());
       return c.bodies.correct_text(c.app, *text, *language);
     }},
    // The keystrokes wait for the user's keys and the copied application, up to a second or two:
    // off the main loop, so that the tray's stop item answers meanwhile.
    {"copy_selected_text", true,
     [](Context& c, const nlohmann::json&) { return c.bodies.copy_selected_text(); }},
    {"paste_text", true, [](Context& c, const nlohmann::json&) { return c.bodies.paste_text(); }},
    {"set_tray_status", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto status = c.state.tray_status();
       if (!status) return tl::unexpected(missing_state_error("status", "set_tray_status"));
       auto value = decode_text(a, "value", "set_tray_status");
       if (!value) return tl::unexpected(value.error());
       return c.bodies.set_tray_status(*status, *value);
     }},
    {"write_diagnostic_log", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto message = decode_text(a, "message", "write_diagnostic_log");
       if (!message) return tl::unexpected(message.error());
       return c.bodies.write_diagnostic_log(c.app, *message);
     }},
    {"export_diagnostic_report", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.export_diagnostic_report(c.app); }},
    {"complete_onboarding", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.complete_onboarding(c.app); }},
    {"show_main_window", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.show_main_window(c.app); }},
    {"hide_main_window", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.hide_main_window(c.app); }},
    {"replace_powerpoint_rtf_text", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       constexpr std::string_view kName = "replace_powerpoint_rtf_text";
       auto rtf = decode_text(a, "originalRtf", kName);
       if (!rtf) return tl::unexpected(rtf.error());
       auto original = decode_text(a, "originalText", kName);
       if (!original) return tl::unexpected(original.error());
       auto corrected = decode_text(a, "correctedText", kName);
       if (!corrected) return tl::unexpected(corrected.error());
       return c.bodies.replace_powerpoint_rtf_text(*rtf, *original, *corrected);
     }},
    {"read_clipboard_rtf", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.read_clipboard_rtf(); }},
    {"write_clipboard_rtf", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto rtf = decode_text(a, "rtf", "write_clipboard_rtf");
       if (!rtf) return tl::unexpected(rtf.error());
       auto plain = decode_text(a, "plainText", "write_clipboard_rtf");
       if (!plain) return tl::unexpected(plain.error());
       return c.bodies.write_clipboard_rtf(*rtf, *plain);
     }},
    {"write_corrected_rtf", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto text = decode_text(a, "text", "write_corrected_rtf");
       if (!text) return tl::unexpected(text.error());
       auto paragraph_break = decode_bool(a, "paragraphBreak", "write_corrected_rtf");
       if (!paragraph_break) return tl::unexpected(paragraph_break.error());
       return c.bodies.write_corrected_rtf(*text, *paragraph_break);
     }},
    {"replace_word_selection", false,
     [](Context& c, const nlohmann::json& a) -> CommandResult {
       auto text = decode_text(a, "text", "replace_word_selection");
       if (!text) return tl::unexpected(text.error());
       return c.bodies.replace_word_selection(*text);
     }},
    {"selection_is_word_list", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.selection_is_word_list(); }},
    {"selection_ends_with_paragraph_break", false,
     [](Context& c, const nlohmann::json&) {
       return c.bodies.selection_ends_with_paragraph_break();
     }},
    {"selection_is_bullet", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.selection_is_bullet(); }},
    {"check_accessibility_access", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.check_accessibility_access(); }},
    {"request_accessibility_access", false,
     [](Context& c, const nlohmann::json&) { return c.bodies.request_accessibility_access(); }},
};

constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kEntries)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kEntries[i].name;
  return names;
}();

const Entry* find_entry(std::string_view name) {
  const auto* it = std::ranges::find(kEntries, name, &Entry::name);
  return it == std::end(kEntries) ? nullptr : it;
}

}  // namespace

CommandTable::CommandTable(CommandBodies& bodies, AppHandle& app, StateRegistry& state,
                           TaskRunner& tasks)
    : bodies_(bodies), app_(app), state_(state), tasks_(tasks) {}

Dispatch CommandTable::dispatch(std::string_view name, const nlohmann::json& args,
                                const Reply& reply) {
  const Entry* entry = find_entry(name);
  if (entry == nullptr) return Dispatch::kDeclined;
  if (!entry->runs_as_task) {
    Context context{bodies_, app_, state_};
    reply(entry->run(context, args));
    return Dispatch::kTaken;
  }
  tasks_.run([this, entry, args, reply] {
    Context context{bodies_, app_, state_};
    reply(entry->run(context, args));
  });
  return Dispatch::kTaken;
}

std::span<const std::string_view> CommandTable::names() {
  return kNames;
}

std::string unknown_command_error(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tavro::commands

#include "platform/linux/gnome_custom_shortcut.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tavro::linux_backend {
namespace {

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kEntrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kEntryFolder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr char kTriggerArgument[] = "--correct-selection";
constexpr char kBinding[] = "<Control><Shift>r";
constexpr char kName[] = "Tavro: ret markeret tekst";

constexpr char kSchemaMissing[] =
    "Tavro kan ikke finde GNOME's indstillinger for tastaturgenveje. "
    "Lav genvejen selv i Indstillinger under Tastatur.";
constexpr char kNotStored[] =
    "GNOME ville ikke gemme genvejen. Lav den selv i Indstillinger under Tastatur.";

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct Schemas {
  SchemaPtr list;
  SchemaPtr entry;
};

// Both schemas, or nothing when GNOME's settings daemon's schemas are not installed.
std::optional<Schemas> find_schemas(GSettingsSchemaSource* source) {
  if (source == nullptr) return std::nullopt;
  Schemas found{SchemaPtr(g_settings_schema_source_lookup(source, kListSchema, TRUE)),
                SchemaPtr(g_settings_schema_source_lookup(source, kEntrySchema, TRUE))};
  if (!found.list || !found.entry || !g_settings_schema_has_key(found.list.get(), kListKey) ||
      !g_settings_schema_has_key(found.entry.get(), "command")) {
    return std::nullopt;
  }
  return found;
}

// GSettings aborts the process on a malformed path, and the list is the user's to fill.
bool is_valid_path(std::string_view path) {
  return path.size() > 1 && path.front() == '/' && path.back() == '/' &&
         path.find("//") == std::string_view::npos;
}

std::vector<std::string> read_list(GSettings* list) {
  g_auto(GStrv) paths = g_settings_get_strv(list, kListKey);
  std::vector<std::string> result;
  for (gchar** path = paths; path && *path; ++path) result.emplace_back(*path);
  return result;
}

// The program's base name, when <command> runs a program with the trigger's argument.
std::optional<std::string> trigger_program(const std::string& command) {
  gint argc = 0;
  g_auto(GStrv) argv = nullptr;
  if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  const bool has_trigger = std::any_of(argv + 1, argv + argc, [](const gchar* argument) {
    return std::string_view(argument) == kTriggerArgument;
  });
  if (!has_trigger) return std::nullopt;
  return std::filesystem::path(argv[0]).filename().string();
}

}  // namespace

std::string correct_selection_command(const std::string& program_path) {
  g_autofree gchar* on_path = g_find_program_in_path("tavro");
  std::error_code error;
  if (on_path && std::filesystem::equivalent(on_path, program_path, error)) {
    return std::string("tavro ") + kTriggerArgument;
  }
  g_autofree gchar* quoted = g_shell_quote(program_path.c_str());
  return std::string(quoted) + " " + kTriggerArgument;
}

GnomeCustomShortcut::GnomeCustomShortcut(std::string command, GSettingsSchemaSource* schemas,
                                         GSettingsBackend* backend)
    : command_(std::move(command)),
      schemas_(schemas ? g_settings_schema_source_ref(schemas) : nullptr),
      backend_(backend ? static_cast<GSettingsBackend*>(g_object_ref(backend)) : nullptr) {
  if (schemas_ == nullptr) {
    // The default source is owned by GIO and lives as long as the process.
    if (GSettingsSchemaSource* fallback = g_settings_schema_source_get_default()) {
      schemas_ = g_settings_schema_source_ref(fallback);
    }
  }
}

GnomeCustomShortcut::~GnomeCustomShortcut() {
  if (schemas_) g_settings_schema_source_unref(schemas_);
  if (backend_) g_object_unref(backend_);
}

platform::DesktopShortcutState GnomeCustomShortcut::state() {
  const auto schemas = find_schemas(schemas_);
  if (!schemas) return platform::DesktopShortcutState::kNotApplicable;
  g_autoptr(GSettings) list = g_settings_new_full(schemas->list.get(), backend_, nullptr);
  const auto ours = trigger_program(command_);
  for (const auto& path : read_list(list)) {
    if (!is_valid_path(path)) continue;
    g_autoptr(GSettings) entry = g_settings_new_full(schemas->entry.get(), backend_, path.c_str());
    g_autofree gchar* command = g_settings_get_string(entry, "command");
    if (ours && trigger_program(command) == ours) return platform::DesktopShortcutState::kPresent;
  }
  return platform::DesktopShortcutState::kAbsent;
}

tl::expected<void, std::string> GnomeCustomShortcut::add() {
  const auto schemas = find_schemas(schemas_);
  if (!schemas) return tl::unexpected(std::string(kSchemaMissing));
  if (state() == platform::DesktopShortcutState::kPresent) return {};

  g_autoptr(GSettings) list = g_settings_new_full(schemas->list.get(), backend_, nullptr);
  auto paths = read_list(list);
  // The first free "customN", the names GNOME's own settings give their entries.
  std::string path;
  for (int n = 0; path.empty() || std::ranges::find(paths, path) != paths.end(); ++n) {
    path = kEntryFolder + std::string("custom") + std::to_string(n) + "/";
  }
  // The entry is complete before the list names it, so GNOME never reads half of it.
  g_autoptr(GSettings) entry = g_settings_new_full(schemas->entry.get(), backend_, path.c_str());
  const bool stored = g_settings_set_string(entry, "name", kName) &&
                      g_settings_set_string(entry, "command", command_.c_str()) &&
                      g_settings_set_string(entry, "binding", kBinding);
  if (!stored) return tl::unexpected(std::string(kNotStored));

  paths.push_back(path);
  std::vector<const gchar*> strv;
  strv.reserve(paths.size() + 1);
  for (const auto& each : paths) strv.push_back(each.c_str());
  strv.push_back(nullptr);
  if (!g_settings_set_strv(list, kListKey, strv.data())) {
    return tl::unexpected(std::string(kNotStored));
  }
  g_settings_sync();
  return {};
}

}  // namespace tavro::linux_backend

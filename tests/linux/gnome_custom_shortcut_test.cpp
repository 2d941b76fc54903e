// GNOME's custom shortcut against GSettings' memory backend and the installed schemas of GNOME's
// settings daemon (scripts/setup.sh installs them), so that the keys and paths are GNOME's own.
#include "platform/linux/gnome_custom_shortcut.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace tavro::linux_backend {
namespace {

using platform::DesktopShortcutState;
using ::testing::ElementsAreArray;

constexpr char kFolder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr char kCommand[] = "tavro --correct-selection";

std::string entry_path(const std::string& name) {
  return kFolder + name + "/";
}

struct Entry {
  std::string name;
  std::string command;
  std::string binding;
};

// The desktop's settings in memory, read and written through the installed schemas.
class GnomeSettings {
 public:
  GnomeSettings() : backend_(g_memory_settings_backend_new()) {
    source_ = g_settings_schema_source_get_default();
    list_schema_ = lookup("org.gnome.settings-daemon.plugins.media-keys");
    entry_schema_ = lookup("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
  }
  ~GnomeSettings() {
    if (list_schema_) g_settings_schema_unref(list_schema_);
    if (entry_schema_) g_settings_schema_unref(entry_schema_);
    g_object_unref(backend_);
  }
  bool installed() const { return list_schema_ && entry_schema_; }
  GSettingsBackend* backend() const { return backend_; }

  std::vector<std::string> list() const {
    g_autoptr(GSettings) settings = g_settings_new_full(list_schema_, backend_, nullptr);
    g_auto(GStrv) paths = g_settings_get_strv(settings, "custom-keybindings");
    return {paths, paths + g_strv_length(paths)};
  }
  void set_list(const std::vector<std::string>& paths) const {
    g_autoptr(GSettings) settings = g_settings_new_full(list_schema_, backend_, nullptr);
    std::vector<const gchar*> strv;
    for (const auto& path : paths) strv.push_back(path.c_str());
    strv.push_back(nullptr);
    ASSERT_TRUE(g_settings_set_strv(settings, "custom-keybindings", strv.data()));
  }
  Entry entry(const std::string& path) const {
    g_autoptr(GSettings) settings = g_settings_new_full(entry_schema_, backend_, path.c_str());
    auto text = [&](const char* key) {
      g_autofree gchar* value = g_settings_get_string(settings, key);
      return std::string(value);
    };
    return {text("name"), text("command"), text("binding")};
  }
  void set_entry(const std::string& path, const Entry& entry) const {
    g_autoptr(GSettings) settings = g_settings_new_full(entry_schema_, backend_, path.c_str());
    g_settings_set_string(settings, "name", entry.name.c_str());
    g_settings_set_string(settings, "command", entry.command.c_str());
    g_settings_set_string(settings, "binding", entry.binding.c_str());
  }

 private:
  GSettingsSchema* lookup(const char* id) {
    return source_ ? g_settings_schema_source_lookup(source_, id, TRUE) : nullptr;
  }
  GSettingsBackend* backend_;
  GSettingsSchemaSource* source_ = nullptr;
  GSettingsSchema* list_schema_ = nullptr;
  GSettingsSchema* entry_schema_ = nullptr;
};

class GnomeCustomShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings.installed())
        << "GNOME's media-keys schemas are missing: install gnome-settings-daemon-common";
  }
  GnomeSettings settings;
  GnomeCustomShortcut shortcut{kCommand, nullptr, settings.backend()};
};

TEST_F(GnomeCustomShortcutTest, AddsOneEntryBesideTheUsersOwnAndKeepsThem) {
  const Entry terminal{"Terminal", "gnome-terminal", "<Super>t"};
  const Entry notes{"Noter", "gedit /home/bruger/noter.txt", "<Super>n"};
  struct Case {
    const char* what;
    std::map<std::string, Entry> existing;  // path -> the user's entry
    std::vector<std::string> list_before;
    std::string added;  // the path Tavro's entry is expected at
  };
  const Case cases[] = {
      {"an empty list", {}, {}, entry_path("custom0")},
      {"two entries",
       {{entry_path("custom0"), terminal}, {entry_path("custom1"), notes}},
       {entry_path("custom0"), entry_path("custom1")},
       entry_path("custom2")},
      {"a gap in the numbers",
       {{entry_path("custom1"), notes}},
       {entry_path("custom1")},
       entry_path("custom0")},
      {"an entry under a name of its own",
       {{entry_path("mine"), terminal}},
       {entry_path("mine")},
       entry_path("custom0")},
      // GSettings aborts on a malformed path; such a list entry is kept and left alone.
      {"a malformed path",
       {},
       {"custom0", "/a//b/", entry_path("custom0") + "x"},
       entry_path("custom0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GnomeSettings fresh;
    GnomeCustomShortcut shortcut(kCommand, nullptr, fresh.backend());
    for (const auto& [path, entry] : c.existing) fresh.set_entry(path, entry);
    fresh.set_list(c.list_before);
    EXPECT_EQ(shortcut.state(), DesktopShortcutState::kAbsent);

    ASSERT_TRUE(shortcut.add());
    auto expected = c.list_before;
    expected.push_back(c.added);
    EXPECT_THAT(fresh.list(), ElementsAreArray(expected));
    const Entry ours = fresh.entry(c.added);
    EXPECT_EQ(ours.command, kCommand);
    EXPECT_EQ(ours.binding, "<Control><Shift>r");
    EXPECT_FALSE(ours.name.empty());
    for (const auto& [path, entry] : c.existing) {
      EXPECT_EQ(fresh.entry(path).command, entry.command) << path;
      EXPECT_EQ(fresh.entry(path).binding, entry.binding) << path;
    }
    EXPECT_EQ(shortcut.state(), DesktopShortcutState::kPresent);
  }
}

TEST_F(GnomeCustomShortcutTest, AddingAgainChangesNothing) {
  ASSERT_TRUE(shortcut.add());
  const auto once = settings.list();
  ASSERT_TRUE(shortcut.add());
  EXPECT_EQ(settings.list(), once);
  EXPECT_EQ(settings.list().size(), 1u);
}

TEST_F(GnomeCustomShortcutTest, FindsAnEntryTheUserMadeForTheTrigger) {
  struct Case {
    std::string command;
    DesktopShortcutState state;
  };
  const Case cases[] = {
      {"tavro --correct-selection", DesktopShortcutState::kPresent},
      {"/usr/bin/tavro --correct-selection", DesktopShortcutState::kPresent},
      {"'/opt/Tavro app/tavro'   --correct-selection", DesktopShortcutState::kPresent},
      {"tavro", DesktopShortcutState::kAbsent},
      {"tavro --autostart", DesktopShortcutState::kAbsent},
      {"notavro --correct-selection", DesktopShortcutState::kAbsent},
      {"tavro '--correct-selection", DesktopShortcutState::kAbsent},  // unbalanced quote
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    settings.set_entry(entry_path("custom3"), {"Min genvej", c.command, "<Alt>r"});
    settings.set_list({entry_path("custom3")});
    EXPECT_EQ(shortcut.state(), c.state);
  }
  // The user's own entry counts: adding leaves it as the one binding.
  settings.set_entry(entry_path("custom3"),
                     {"Min genvej", "/usr/bin/tavro --correct-selection", "<Alt>r"});
  settings.set_list({entry_path("custom3")});
  ASSERT_TRUE(shortcut.add());
  EXPECT_EQ(settings.list(), std::vector<std::string>{entry_path("custom3")});
  EXPECT_EQ(settings.entry(entry_path("custom3")).binding, "<Alt>r");
}

// A schema folder of its own, compiled by GLib's tool from <schema_xml>.
class SchemaFolder {
 public:
  explicit SchemaFolder(const std::string& schema_xml)
      : path_(std::filesystem::path(::testing::TempDir()) / "gnome_shortcut_schemas") {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "partial.gschema.xml") << schema_xml;
    const std::string compile = "glib-compile-schemas '" + path_.string() + "'";
    EXPECT_EQ(std::system(compile.c_str()), 0);
    source_ = g_settings_schema_source_new_from_directory(path_.c_str(), nullptr, TRUE, nullptr);
    EXPECT_NE(source_, nullptr);
  }
  ~SchemaFolder() {
    if (source_) g_settings_schema_source_unref(source_);
    std::filesystem::remove_all(path_);
  }
  GSettingsSchemaSource* source() const { return source_; }

 private:
  std::filesystem::path path_;
  GSettingsSchemaSource* source_ = nullptr;
};

TEST(GnomeCustomShortcutWithoutGnome, SaysTheSchemaIsMissingAndWritesNothing) {
  struct Case {
    const char* what;
    const char* schema_xml;
  };
  const Case cases[] = {
      {"another program's schema only",
       R"(<schemalist><schema id="dk.tavro.test" path="/dk/tavro/test/">
            <key name="custom-keybindings" type="as"><default>[]</default></key>
          </schema></schemalist>)"},
      {"the list without the entry schema",
       R"(<schemalist><schema id="org.gnome.settings-daemon.plugins.media-keys"
                              path="/org/gnome/settings-daemon/plugins/media-keys/">
            <key name="custom-keybindings" type="as"><default>[]</default></key>
          </schema></schemalist>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SchemaFolder schemas(c.schema_xml);
    g_autoptr(GSettingsBackend) backend = g_memory_settings_backend_new();
    GnomeCustomShortcut shortcut(kCommand, schemas.source(), backend);
    EXPECT_EQ(shortcut.state(), DesktopShortcutState::kNotApplicable);
    const auto added = shortcut.add();
    ASSERT_FALSE(added);
    EXPECT_THAT(added.error(), ::testing::HasSubstr("GNOME"));
    EXPECT_THAT(added.error(), ::testing::HasSubstr("Indstillinger"));
  }
}

TEST(CorrectSelectionCommand, NamesTheInstalledProgramShortAndAnyOtherByItsPath) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "tavro on path";
  std::filesystem::create_directories(folder);
  const auto program = folder / "tavro";
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  setenv("PATH", (folder.string() + ":" + saved_path).c_str(), 1);
  EXPECT_EQ(correct_selection_command(program.string()), "tavro --correct-selection");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(correct_selection_command(program.string()),
            "'" + program.string() + "' --correct-selection");
  setenv("PATH", saved_path.c_str(), 1);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavro::linux_backend

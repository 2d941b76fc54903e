#include "core/tray/status_table.h"

#include <array>
#include <utility>

namespace tavro::tray {
namespace {

using platform::TrayImage;

constexpr StatusLook kReady{"✓ Tavro er klar", TrayImage::kReady, false};

constexpr std::array<std::pair<std::string_view, StatusLook>, 19> kTable{{
    {"working", {"◌ Tavro retter tekst...", TrayImage::kWorking0, true}},
    {"cancelled", {"■ Rettelsen blev stoppet", TrayImage::kReady, false}},
    {"error-too-long", {"⚠ For meget tekst – markér et mindre stykke", TrayImage::kError, false}},
    {"error-no-selection", {"⚠ Markér noget tekst og prøv igen", TrayImage::kError, false}},
    {"error-shortcut", {"⚠ Tavro kunne ikke aktivere genvejen", TrayImage::kError, false}},
    {"error-connection", {"⚠ Ingen forbindelse – tjek internettet", TrayImage::kError, false}},
    // The user's own correction service is not running, and starting it failed: a new start of
    // Tavro starts it again.
    {"error-service",
     {"⚠ Tavros rettetjeneste kører ikke – genstart Tavro", TrayImage::kError, false}},
    {"error-copy", {"⚠ Tavro kunne ikke læse den markerede tekst", TrayImage::kError, false}},
    {"error-word", {"⚠ Tavro kunne ikke erstatte teksten i Word", TrayImage::kError, false}},
    {"error-paste", {"⚠ Teksten blev rettet, men kunne ikke indsættes", TrayImage::kError, false}},
    {"error-accessibility",
     {"⚠ Tavro mangler adgang til at kopiere og indsætte tekst", TrayImage::kError, false}},
    {"error-generic", {"⚠ Tavro kunne ikke rette teksten", TrayImage::kError, false}},
    {"error", {"⚠ Tavro kunne ikke rette teksten", TrayImage::kError, false}},
    // The user moved on before the correction came back: it waits on the clipboard instead.
    {"on-clipboard",
     {"⚠ Teksten blev ikke ændret – tryk Ctrl+V for at indsætte rettelsen", TrayImage::kError,
      false}},
    // The shortcut was pressed in Tavro's own window, where there is nothing to correct.
    {"tavro-window",
     {"⚠ Genvejen virker i andre programmer – markér teksten dér", TrayImage::kError, false}},
    {"error-too-slow", {"⚠ Rettelsen tog for lang tid – prøv igen", TrayImage::kError, false}},
    // The page is gone for good and the shortcut released: only a new start helps.
    {"error-restart",
     {"⚠ Tavro holdt op med at virke – start Tavro igen", TrayImage::kError, false}},
    // The desktop lets no program read the clipboard without focus: only an X11 session helps.
    {"error-desktop-gnome",
     {"⚠ Tavro virker ikke her – log ind med “GNOME on Xorg”", TrayImage::kError, false}},
    {"error-desktop", {"⚠ Tavro virker ikke her – log ind med X11", TrayImage::kError, false}},
}};

}  // namespace

StatusLook look_for_status(std::string_view value) {
  for (const auto& [key, look] : kTable) {
    if (key == value) return look;
  }
  return kReady;
}

}  // namespace tavro::tray

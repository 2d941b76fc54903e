#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GDBusConnection GDBusConnection;  // NOLINT(bugprone-reserved-identifier)

namespace tavro::linux_backend {

// Whom to tell that a panel reported the user at a tray item. The function runs on GDBus's worker
// thread and may be replaced at any time; once set() returns, the one before it runs no more.
class ItemUseListener {
 public:
  // From now on <told> runs at each report; nullptr stops the telling.
  void set(std::function<void()> told);
  // Runs the current function, if any.
  void tell();

 private:
  std::mutex mutex_;
  std::function<void()> told_;
};

// Exports the properties of an indicator's StatusNotifierItem that the indicator library leaves
// out: `ToolTip` (panels that read only the tooltip would show nothing) and `ItemIsMenu` (whether
// a left click opens the menu). It answers a panel's Get of them and adds them to GetAll, on the
// session bus connection that the indicator uses. It also hears the calls that a panel makes only
// when the user clicks the item or opens or uses its menu, and tells <used> of them.
class StatusNotifierProperties {
 public:
  // Serves <title> as the tooltip's title of the indicator created with <indicator_id>, and
  // whether a left click opens its menu; tells <used> of the user's clicks on the item.
  StatusNotifierProperties(const std::string& indicator_id, std::string title, bool item_is_menu,
                           std::shared_ptr<ItemUseListener> used);
  ~StatusNotifierProperties();
  StatusNotifierProperties(const StatusNotifierProperties&) = delete;
  StatusNotifierProperties& operator=(const StatusNotifierProperties&) = delete;

  // Serves <text> as the tooltip's text from now on, and tells the panels to read it again.
  void set_tooltip_text(std::string text);

  // The object path under which the indicator exports the item with <indicator_id>.
  static std::string item_path(const std::string& indicator_id);

  struct Filter;

 private:
  GDBusConnection* connection_;
  unsigned filter_id_ = 0;
  Filter* filter_ = nullptr;  // owned by the connection, which frees it after the filter is removed
  std::string path_;
};

}  // namespace tavro::linux_backend

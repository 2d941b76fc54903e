#include "platform/portal/portal_clipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include "core/io/clipboard_pipe.h"

namespace tavro::portal {
namespace {

constexpr const char* kClipboard = "org.freedesktop.portal.Clipboard";
// The text types we offer and accept, the preferred one first.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "text/plain",
                                                   "UTF8_STRING", "STRING", "TEXT"};
// A paste reader that takes nothing for this long has stopped reading.
constexpr std::chrono::seconds kWriteLimit{5};
constexpr std::chrono::seconds kCallLimit{5};
// How long a copy's mark waits for the owner report that a new session starts with; a desktop
// that sends none (an empty clipboard) costs the first copy this much once.
constexpr std::chrono::seconds kStartReportLimit{1};

using TextResult = tl::expected<std::string, std::string>;

// Moves one text through a pipe on the bus thread's context, without blocking it: reads until
// the writer closes, or writes all of it; a time bound ends either. <done> is called once.
class PipeJob : public std::enable_shared_from_this<PipeJob> {
 public:
  using Done = std::function<void(TextResult)>;

  static void start(GMainContext* context, int fd, std::shared_ptr<const std::string> text,
                    std::chrono::milliseconds limit, Done done) {
    auto job = std::shared_ptr<PipeJob>(new PipeJob(fd, std::move(text), std::move(done)));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto condition =
        static_cast<GIOCondition>((job->text_ ? G_IO_OUT : G_IO_IN) | G_IO_HUP | G_IO_ERR);
    job->io_ = g_unix_fd_source_new(fd, condition);
    g_source_set_callback(job->io_,
                          G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                            return (*static_cast<std::shared_ptr<PipeJob>*>(data))->step();
                          }),
                          new std::shared_ptr<PipeJob>(job), &drop_reference);
    job->timeout_ = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        job->timeout_,
        [](gpointer data) -> gboolean {
          auto& self = *static_cast<std::shared_ptr<PipeJob>*>(data);
          self->finish(tl::unexpected(std::string(
              self->text_ ? "the program that asked for the clipboard text stopped reading"
                          : "the program that holds the clipboard did not hand over its text "
                            "in time")));
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<PipeJob>(job), &drop_reference);
    g_source_attach(job->io_, context);
    g_source_attach(job->timeout_, context);
  }

 private:
  PipeJob(int fd, std::shared_ptr<const std::string> text, Done done)
      : fd_(fd), text_(std::move(text)), done_(std::move(done)) {}

  static void drop_reference(gpointer data) { delete static_cast<std::shared_ptr<PipeJob>*>(data); }

  gboolean step() { return text_ ? write_some() : read_some(); }

  gboolean write_some() {
    const auto written = io::write_clipboard_pipe(fd_, *text_, written_);
    if (!written) return G_SOURCE_CONTINUE;
    finish(*written ? TextResult(std::string()) : tl::unexpected(written->error()));
    return G_SOURCE_REMOVE;
  }

  gboolean read_some() {
    auto result = io::read_clipboard_pipe(fd_, received_);
    if (!result) return G_SOURCE_CONTINUE;
    finish(std::move(*result));
    return G_SOURCE_REMOVE;
  }

  void finish(TextResult result) {
    if (finished_) return;
    finished_ = true;
    const auto keep = shared_from_this();  // the sources hold the last references
    for (GSource* source : {io_, timeout_}) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    close(fd_);
    done_(std::move(result));
  }

  int fd_;
  std::shared_ptr<const std::string> text_;  // set when writing
  Done done_;
  std::size_t written_ = 0;
  std::string received_;
  GSource* io_ = nullptr;
  GSource* timeout_ = nullptr;
  bool finished_ = false;
};

// Calls a Clipboard method that answers with one file descriptor, on the bus thread; <done>
// gets the descriptor, or the error in words.
void call_for_fd(PortalBus& bus, const char* method, GVariant* args,
                 std::function<void(tl::expected<int, std::string>)> done) {
  using Done = std::function<void(tl::expected<int, std::string>)>;
  g_dbus_connection_call_with_unix_fd_list(
      bus.connection(), PortalBus::kPortalName, PortalBus::kPortalPath, kClipboard, method, args,
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(std::chrono::milliseconds(kCallLimit).count()), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                          &fds, result, &error);
        if (reply == nullptr) {
          g_dbus_error_strip_remote_error(error);
          std::string text = std::string("the clipboard portal refused: ") + error->message;
          g_error_free(error);
          return (*done)(tl::unexpected(std::move(text)));
        }
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        g_variant_unref(reply);
        const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        if (fds != nullptr) g_object_unref(fds);
        if (fd < 0)
          return (*done)(tl::unexpected(std::string("the clipboard portal sent no pipe")));
        (*done)(fd);
      },
      new Done(std::move(done)));
}

}  // namespace

PortalClipboard::PortalClipboard(RemoteDesktopSession& session, platform::MainLoop& main)
    : session_(session), bus_(session.bus()), main_(main) {
  // A paste reader that closes its end early must end one transfer, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  owner_changed_ = bus_.subscribe(kClipboard, "SelectionOwnerChanged", PortalBus::kPortalPath,
                                  [this](GVariant* parameters) { on_owner_changed(parameters); });
  transfer_ = bus_.subscribe(kClipboard, "SelectionTransfer", PortalBus::kPortalPath,
                             [this](GVariant* parameters) { on_transfer(parameters); });
}

PortalClipboard::~PortalClipboard() {
  bus_.unsubscribe(owner_changed_);
  bus_.unsubscribe(transfer_);
}

std::string PortalClipboard::missing_access() const {
  if (session_.consent() == Consent::kRefused) {
    return "Tavro may not use the clipboard: the access was refused in the desktop's dialog";
  }
  return "Tavro has no clipboard access yet: the desktop has not granted it";
}

void PortalClipboard::on_owner_changed(GVariant* parameters) {
  const gchar* session = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o@a{sv})", &session, &options);
  const Variant keep(options);
  if (!session_.owns(session)) return;
  gboolean ours = FALSE;
  g_variant_lookup(options, "session_is_owner", "b", &ours);
  if (ours != FALSE) return;
  std::vector<std::string> types;
  if (Variant listed{g_variant_lookup_value(options, "mime_types", G_VARIANT_TYPE("as"))}) {
    gsize count = 0;
    const gchar** names = g_variant_get_strv(listed.get(), &count);
    types.assign(names, names + count);
    g_free(names);
  }
  {
    const std::lock_guard lock(mutex_);
    owned_.reset();  // another program took the clipboard over
    offered_types_ = std::move(types);
    // The desktop reports the owner it found when the session's clipboard came on: that is the
    // content before any copy, late or not.
    if (start_reported_ != session) {
      start_reported_ = session;
    } else {
      ++changes_;
    }
  }
  changed_.notify_all();
}

void PortalClipboard::on_transfer(GVariant* parameters) {
  const gchar* session_path = nullptr;
  const gchar* type = nullptr;
  std::uint32_t serial = 0;
  g_variant_get(parameters, "(&o&su)", &session_path, &type, &serial);
  const std::string session = session_path;
  std::shared_ptr<const std::string> text;
  {
    const std::lock_guard lock(mutex_);
    text = owned_;
  }
  if (!text) return write_done(session, serial, "Tavro holds no text to paste");
  call_for_fd(bus_, "SelectionWrite", g_variant_new("(ou)", session.c_str(), serial),
              [this, session, serial, text](tl::expected<int, std::string> fd) {
                if (!fd) return write_done(session, serial, fd.error().c_str());
                PipeJob::start(bus_.context(), *fd, text, kWriteLimit,
                               [this, session, serial](const TextResult& written) {
                                 write_done(session, serial,
                                            written ? nullptr : written.error().c_str());
                               });
              });
}

void PortalClipboard::write_done(const std::string& session, std::uint32_t serial,
                                 const char* failure) {
  if (failure != nullptr)
    bus_.log(std::string("Portal clipboard: a paste got nothing: ") + failure);
  // Every request is answered, a failed one too, or the reader waits for ever.
  g_dbus_connection_call(bus_.connection(), PortalBus::kPortalName, PortalBus::kPortalPath,
                         kClipboard, "SelectionWriteDone",
                         g_variant_new("(oub)", session.c_str(), serial, failure == nullptr),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalClipboard::read_text(std::chrono::milliseconds limit,
                                platform::ClipboardTextReply reply) {
  const auto answer = [this, reply](TextResult result) {
    main_.post([reply, result = std::move(result)] { reply(result); });
  };
  const std::string session = session_.handle();
  if (session.empty() || !session_.clipboard_enabled()) {
    return answer(tl::unexpected(missing_access()));
  }
  std::string type = kTextTypes[0];
  {
    const std::lock_guard lock(mutex_);
    // Our own text needs no pipe.
    if (owned_) return answer(*owned_);
    if (!offered_types_.empty()) {
      const auto* found = std::ranges::find_if(kTextTypes, [&](const char* candidate) {
        return std::ranges::find(offered_types_, candidate) != offered_types_.end();
      });
      if (found == kTextTypes.end()) {
        return answer(tl::unexpected(std::string("the clipboard holds no text")));
      }
      type = *found;
    }
  }
  bus_.post([this, session, type, limit, answer] {
    call_for_fd(bus_, "SelectionRead", g_variant_new("(os)", session.c_str(), type.c_str()),
                [this, limit, answer](tl::expected<int, std::string> fd) {
                  if (!fd) return answer(tl::unexpected(fd.error()));
                  PipeJob::start(bus_.context(), *fd, nullptr, limit, answer);
                });
  });
}

tl::expected<void, std::string> PortalClipboard::write_text(std::string_view text) {
  const std::string session = session_.handle();
  if (session.empty() || !session_.clipboard_enabled()) return tl::unexpected(missing_access());
  auto offered = std::make_shared<const std::string>(text);
  {
    const std::lock_guard lock(mutex_);
    owned_ = offered;  // a paste may be asked for before SetSelection has returned
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "mime_types",
                        g_variant_new_strv(kTextTypes.data(), kTextTypes.size()));
  auto set = bus_.call(PortalBus::kPortalPath, kClipboard, "SetSelection",
                       g_variant_new("(o@a{sv})", session.c_str(), g_variant_builder_end(&options)),
                       kCallLimit);
  // An owner change sent before ours may still be queued: it must not take our text away.
  bus_.run_on_bus_thread([] {});
  const std::lock_guard lock(mutex_);
  if (!set) {
    owned_.reset();
    return tl::unexpected("the clipboard portal did not take the text: " + set.error().text);
  }
  owned_ = offered;
  return {};
}

platform::ClipboardMark PortalClipboard::content_mark() {
  if (session_.ensure_running() && session_.clipboard_enabled()) {
    // A reply from the portal comes after every signal it sent before; the bus thread then has
    // handled them once it runs what we queue behind them.
    static_cast<void>(bus_.interface_version(kClipboard));
    bus_.run_on_bus_thread([] {});
    const std::string session = session_.handle();
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kStartReportLimit, [&] { return start_reported_ == session; })) {
      start_reported_ = session;
      lock.unlock();
      bus_.log("Portal clipboard: the desktop reported no clipboard owner as the session started");
      lock.lock();
    }
    return changes_;
  }
  const std::lock_guard lock(mutex_);
  return changes_;
}

bool PortalClipboard::wait_for_new_content(platform::ClipboardMark mark,
                                           std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return changes_ > mark; });
}

}  // namespace tavro::portal

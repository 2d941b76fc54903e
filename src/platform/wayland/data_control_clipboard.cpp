#include "platform/wayland/data_control_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include <glib-unix.h>
#include <glib.h>
#include <wayland-client.h>

#include "core/io/clipboard_pipe.h"
#include "ext-data-control-v1-client-protocol.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tavro::wayland_backend {
namespace {

// The text types a paste may ask for, the preferred one first.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                   "text/plain", "STRING", "TEXT"};
// A reader that takes nothing for this long has stopped reading.
constexpr unsigned kWriteLimitMs = 5000;

// The two data-control protocols differ only in their names; one traits struct each lets the
// clipboard below serve either.
#define TAVRO_DATA_CONTROL_TRAITS(Traits, prefix, label)                                           \
  struct Traits {                                                                                  \
    using Manager = prefix##_manager_v1;                                                           \
    using Device = prefix##_device_v1;                                                             \
    using Source = prefix##_source_v1;                                                             \
    using Offer = prefix##_offer_v1;                                                               \
    using DeviceListener = prefix##_device_v1_listener;                                            \
    using SourceListener = prefix##_source_v1_listener;                                            \
    using OfferListener = prefix##_offer_v1_listener;                                              \
    static constexpr const char* kName = label;                                                    \
    static const wl_interface& manager_interface() { return prefix##_manager_v1_interface; }       \
    static Device* get_device(Manager* m, wl_seat* s) {                                            \
      return prefix##_manager_v1_get_data_device(m, s);                                            \
    }                                                                                              \
    static Source* create_source(Manager* m) { return prefix##_manager_v1_create_data_source(m); } \
    static void set_selection(Device* d, Source* s) { prefix##_device_v1_set_selection(d, s); }    \
    static void offer(Source* s, const char* type) { prefix##_source_v1_offer(s, type); }          \
    static void receive(Offer* o, const char* type, int fd) {                                      \
      prefix##_offer_v1_receive(o, type, fd);                                                      \
    }                                                                                              \
    static void listen(Device* d, const DeviceListener* l, void* data) {                           \
      prefix##_device_v1_add_listener(d, l, data);                                                 \
    }                                                                                              \
    static void listen(Source* s, const SourceListener* l, void* data) {                           \
      prefix##_source_v1_add_listener(s, l, data);                                                 \
    }                                                                                              \
    static void listen(Offer* o, const OfferListener* l, void* data) {                             \
      prefix##_offer_v1_add_listener(o, l, data);                                                  \
    }                                                                                              \
    static void destroy(Manager* m) { prefix##_manager_v1_destroy(m); }                            \
    static void destroy(Device* d) { prefix##_device_v1_destroy(d); }                              \
    static void destroy(Source* s) { prefix##_source_v1_destroy(s); }                              \
    static void destroy(Offer* o) { prefix##_offer_v1_destroy(o); }                                \
  };
TAVRO_DATA_CONTROL_TRAITS(ExtDataControl, ext_data_control, "ext-data-control")
TAVRO_DATA_CONTROL_TRAITS(WlrDataControl, zwlr_data_control, "wlr-data-control")
#undef TAVRO_DATA_CONTROL_TRAITS

tl::expected<std::string, std::string> compositor_gone() {
  return tl::unexpected(
      std::string("the Wayland compositor stopped serving the clipboard to Tavro"));
}

// One answer to a paste request: the text written into the reader's pipe without blocking.
struct Transfer {
  int fd;
  std::shared_ptr<const std::string> text;
  std::size_t written = 0;
  guint watch = 0;
  guint timeout = 0;
  std::function<void(Transfer*, const char* failure)> done;
};

gboolean on_writable(gint, GIOCondition, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  const auto written = io::write_clipboard_pipe(transfer->fd, *transfer->text, transfer->written);
  if (!written) return G_SOURCE_CONTINUE;
  transfer->watch = 0;
  transfer->done(transfer, *written ? nullptr : written->error().c_str());
  return G_SOURCE_REMOVE;
}

gboolean on_write_timeout(gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  transfer->timeout = 0;
  transfer->done(transfer, "the program that asked for the clipboard text stopped reading");
  return G_SOURCE_REMOVE;
}

// One read of the selection through a pipe, answered once: by the text, or by the limit.
class PendingRead : public std::enable_shared_from_this<PendingRead> {
 public:
  using Reply = std::function<void(tl::expected<std::string, std::string>)>;
  explicit PendingRead(Reply reply) : reply_(std::move(reply)) {}

  // Answers from the main loop soon, never from inside the caller.
  void answer_later(tl::expected<std::string, std::string> result) {
    auto* self = new std::shared_ptr<PendingRead>(shared_from_this());
    result_ = std::move(result);
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::shared_ptr<PendingRead>> read(
              static_cast<std::shared_ptr<PendingRead>*>(data));
          (*read)->answer(std::move((*read)->result_));
          return G_SOURCE_REMOVE;
        },
        self);
  }

  // Reads <fd> as the main loop finds data in it, for at most <limit>.
  void start(int fd, std::chrono::milliseconds limit) {
    fd_ = fd;
    watch_ = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          return (*static_cast<std::shared_ptr<PendingRead>*>(data))->take_data();
        },
        new std::shared_ptr<PendingRead>(shared_from_this()),
        [](gpointer data) { delete static_cast<std::shared_ptr<PendingRead>*>(data); });
    timeout_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
          auto& read = *static_cast<std::shared_ptr<PendingRead>*>(data);
          read->timeout_ = 0;
          read->answer(tl::unexpected(std::string(
              "the program that holds the clipboard did not hand over its text in time")));
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<PendingRead>(shared_from_this()),
        [](gpointer data) { delete static_cast<std::shared_ptr<PendingRead>*>(data); });
  }

 private:
  gboolean take_data() {
    auto result = io::read_clipboard_pipe(fd_, text_);
    if (!result) return G_SOURCE_CONTINUE;
    answer(std::move(*result));
    return G_SOURCE_REMOVE;
  }

  void answer(tl::expected<std::string, std::string> result) {
    if (answered_) return;
    answered_ = true;
    // Removing the sources drops their references; this one must live to the end of the call.
    const auto keep = shared_from_this();
    if (watch_ != 0) g_source_remove(watch_);
    if (timeout_ != 0) g_source_remove(timeout_);
    watch_ = timeout_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    reply_(std::move(result));
  }

  Reply reply_;
  tl::expected<std::string, std::string> result_;
  std::string text_;
  int fd_ = -1;
  guint watch_ = 0;
  guint timeout_ = 0;
  bool answered_ = false;
};

template <class P>
class DataControlClipboardOf final : public DataControlClipboard {
  using Offer = typename P::Offer;
  using Source = typename P::Source;

 public:
  DataControlClipboardOf(std::unique_ptr<WaylandConnection> connection, wl_seat* seat,
                         typename P::Manager* manager, Log log)
      : log_(std::move(log)),
        connection_(std::move(connection)),
        seat_(seat),
        manager_(manager),
        device_(P::get_device(manager, seat)) {
    P::listen(device_, &kDeviceListener, this);
    wl_display_roundtrip(connection_->display());  // the current selection arrives now
    watch_ = g_unix_fd_add(wl_display_get_fd(connection_->display()),
                           static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                           &DataControlClipboardOf::on_readable, this);
  }

  ~DataControlClipboardOf() override {
    if (watch_ != 0) g_source_remove(watch_);
    for (auto& transfer : transfers_) end_transfer(transfer, nullptr);
    for (auto& [offer, types] : offers_) P::destroy(offer);
    for (auto& [source, text] : sources_) P::destroy(source);
    if (device_ != nullptr) P::destroy(device_);
    P::destroy(manager_);
    wl_seat_destroy(seat_);
    wl_display_flush(connection_->display());
  }

  const char* protocol_name() const override { return P::kName; }

  // Each selection event is new content: the data-control device hears of every change of owner,
  // a copy in any program included. Any thread: the main loop dispatches the events.
  platform::ClipboardMark content_mark() override {
    const std::lock_guard lock(mark_mutex_);
    return selection_changes_;
  }

  bool wait_for_new_content(platform::ClipboardMark mark,
                            std::chrono::milliseconds limit) override {
    std::unique_lock lock(mark_mutex_);
    return mark_changed_.wait_for(lock, limit, [&] {
      return selection_changes_ > mark || gone_;
    }) && selection_changes_ > mark;
  }

  // Reads through a pipe that the main loop watches, so that a slow owner holds nothing up.
  void read_text(std::chrono::milliseconds limit, platform::ClipboardTextReply reply) override {
    auto read = std::make_shared<PendingRead>(std::move(reply));
    if (!sync()) return read->answer_later(compositor_gone());
    // Our own text needs no pipe: this very thread would have to serve it.
    if (owned_ != nullptr) {
      return read->answer_later(*std::ranges::find(sources_, owned_, &SourceEntry::first)->second);
    }
    const char* type = text_type();
    if (type == nullptr) {
      return read->answer_later(tl::unexpected(std::string("the clipboard holds no text")));
    }
    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
      return read->answer_later(
          tl::unexpected(std::string("could not open a pipe for the clipboard text")));
    }
    P::receive(selection_, type, pipe_fds[1]);
    wl_display_flush(connection_->display());
    close(pipe_fds[1]);
    read->start(pipe_fds[0], limit);
  }

  tl::expected<void, std::string> write_text(std::string_view text) override {
    if (gone_ || device_ == nullptr) return tl::unexpected(compositor_gone().error());
    Source* source = P::create_source(manager_);
    for (const char* type : kTextTypes) P::offer(source, type);
    P::listen(source, &kSourceListener, this);
    sources_.emplace_back(source, std::make_shared<const std::string>(text));
    owned_ = source;
    P::set_selection(device_, source);
    // Once the compositor has taken the selection, a paste that follows gets this text.
    if (!sync()) return tl::unexpected(compositor_gone().error());
    return {};
  }

 private:
  // The best text type that the selection offers; nullptr when it offers none.
  const char* text_type() const {
    const auto types = offers_.find(selection_);
    if (types == offers_.end()) return nullptr;
    for (const char* candidate : kTextTypes) {
      if (std::ranges::find(types->second, candidate) != types->second.end()) return candidate;
    }
    return nullptr;
  }

  // Sends what is queued and handles every event up to now; false once the compositor is gone.
  bool sync() {
    if (gone_) return false;
    if (wl_display_roundtrip(connection_->display()) < 0) lose_compositor();
    return !gone_;
  }

  void lose_compositor() {
    if (gone_) return;
    {
      const std::lock_guard lock(mark_mutex_);
      gone_ = true;
    }
    mark_changed_.notify_all();
    log_("Wayland clipboard: the compositor stopped serving the clipboard");
  }

  void serve(Source* source, int fd) {
    const auto it = std::ranges::find(sources_, source, &SourceEntry::first);
    if (it == sources_.end()) {
      close(fd);
      return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto& transfer = transfers_.emplace_back(Transfer{fd, it->second, 0, 0, 0, {}});
    transfer.done = [this](Transfer* finished, const char* failure) {
      end_transfer(*finished, failure);
      transfers_.remove_if([finished](const Transfer& t) { return &t == finished; });
    };
    transfer.watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                                   &on_writable, &transfer);
    transfer.timeout = g_timeout_add(kWriteLimitMs, &on_write_timeout, &transfer);
  }

  void end_transfer(Transfer& transfer, const char* failure) {
    if (transfer.watch != 0) g_source_remove(transfer.watch);
    if (transfer.timeout != 0) g_source_remove(transfer.timeout);
    transfer.watch = transfer.timeout = 0;
    close(transfer.fd);
    if (failure != nullptr) log_(std::string("Wayland clipboard: ") + failure);
  }

  void forget(Source* source) {
    if (source == owned_) owned_ = nullptr;
    std::erase_if(sources_, [source](const SourceEntry& entry) { return entry.first == source; });
    P::destroy(source);
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<DataControlClipboardOf*>(data);
    if (wl_display_dispatch(self->connection_->display()) < 0) {
      self->lose_compositor();
      self->watch_ = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static void on_data_offer(void* data, typename P::Device*, Offer* offer) {
    auto* self = static_cast<DataControlClipboardOf*>(data);
    self->offers_[offer];
    P::listen(offer, &kOfferListener, self);
  }
  static void on_offer_type(void* data, Offer* offer, const char* type) {
    static_cast<DataControlClipboardOf*>(data)->offers_[offer].emplace_back(type);
  }
  static void on_selection(void* data, typename P::Device*, Offer* offer) {
    auto* self = static_cast<DataControlClipboardOf*>(data);
    // Every offer but the new selection is done with.
    std::erase_if(self->offers_, [offer](auto& entry) {
      if (entry.first == offer) return false;
      P::destroy(entry.first);
      return true;
    });
    self->selection_ = offer;
    {
      const std::lock_guard lock(self->mark_mutex_);
      ++self->selection_changes_;
    }
    self->mark_changed_.notify_all();
  }
  static void on_finished(void* data, typename P::Device*) {
    auto* self = static_cast<DataControlClipboardOf*>(data);
    P::destroy(self->device_);
    self->device_ = nullptr;
    self->lose_compositor();
  }
  static void on_primary_selection(void*, typename P::Device*, Offer*) {}
  static void on_send(void* data, Source* source, const char*, int fd) {
    static_cast<DataControlClipboardOf*>(data)->serve(source, fd);
  }
  static void on_cancelled(void* data, Source* source) {
    static_cast<DataControlClipboardOf*>(data)->forget(source);
  }

  static constexpr typename P::DeviceListener kDeviceListener{&on_data_offer, &on_selection,
                                                              &on_finished, &on_primary_selection};
  static constexpr typename P::SourceListener kSourceListener{&on_send, &on_cancelled};
  static constexpr typename P::OfferListener kOfferListener{&on_offer_type};

  using SourceEntry = std::pair<Source*, std::shared_ptr<const std::string>>;
  Log log_;
  std::unique_ptr<WaylandConnection> connection_;
  wl_seat* seat_;
  typename P::Manager* manager_;
  typename P::Device* device_;
  guint watch_ = 0;
  std::atomic<bool> gone_ = false;
  std::map<Offer*, std::vector<std::string>> offers_;  // by offer: its types
  Offer* selection_ = nullptr;
  std::mutex mark_mutex_;  // guards the two below, which workers wait on
  std::condition_variable mark_changed_;
  std::uint64_t selection_changes_ = 0;
  std::vector<SourceEntry> sources_;  // ours, still offered, the newest last
  Source* owned_ = nullptr;           // ours while it is the selection
  std::list<Transfer> transfers_;
};

template <class P>
std::unique_ptr<DataControlClipboard> make_clipboard(std::unique_ptr<WaylandConnection> connection,
                                                     wl_seat* seat, DataControlClipboard::Log log) {
  auto* manager = static_cast<typename P::Manager*>(connection->bind(P::manager_interface(), 1));
  return std::make_unique<DataControlClipboardOf<P>>(std::move(connection), seat, manager,
                                                     std::move(log));
}

}  // namespace

tl::expected<std::unique_ptr<DataControlClipboard>, std::string> DataControlClipboard::open(
    Log log) {
  auto connection = WaylandConnection::open();
  if (!connection) return tl::unexpected(connection.error());
  // A paste reader that closes its end early must end one transfer, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  auto* seat = static_cast<wl_seat*>((*connection)->bind(wl_seat_interface, 1));
  if (seat == nullptr) return tl::unexpected(std::string("the compositor has no seat"));
  if ((*connection)->offers(ExtDataControl::manager_interface())) {
    return make_clipboard<ExtDataControl>(std::move(*connection), seat, std::move(log));
  }
  if ((*connection)->offers(WlrDataControl::manager_interface())) {
    return make_clipboard<WlrDataControl>(std::move(*connection), seat, std::move(log));
  }
  wl_seat_destroy(seat);
  return tl::unexpected(
      std::string("the compositor offers no clipboard access without focus (ext-data-control or "
                  "wlr-data-control)"));
}

}  // namespace tavro::wayland_backend

#include "core/diagnostics/timing_trace.h"

#include <string>

#include <unistd.h>

namespace tavro::diagnostics {

void write_trace_line(std::chrono::steady_clock::time_point at, std::string_view event,
                      std::string_view detail) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  std::string line = "tavro-trace " + std::to_string(micros) + ' ' + std::string(event);
  if (!detail.empty()) line += ' ' + std::string(detail);
  line += '\n';
  // One write(2) per line: lines from several threads never interleave, and nothing is buffered
  // that a crash could lose.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tavro::diagnostics

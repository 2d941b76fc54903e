#pragma once

#include <chrono>
#include <string_view>

namespace tavro::diagnostics {

// Whether this build records the timing trace. Benchmark builds turn it on with the CMake option
// TAVRO_TIMING_TRACE; a normal build compiles every trace point away.
#ifdef TAVRO_TIMING_TRACE
inline constexpr bool kTimingTrace = true;
#else
inline constexpr bool kTimingTrace = false;
#endif

// Writes "tavro-trace <CLOCK_MONOTONIC µs> <event> <detail>" to stderr as one line, from any
// thread.
void write_trace_line(std::chrono::steady_clock::time_point at, std::string_view event,
                      std::string_view detail);

// Records <event> now, in a trace build; does nothing otherwise.
inline void trace(std::string_view event, std::string_view detail = {}) {
  if constexpr (kTimingTrace) write_trace_line(std::chrono::steady_clock::now(), event, detail);
}

// Records <event> at the moment <at>, in a trace build; does nothing otherwise.
inline void trace_at(std::chrono::steady_clock::time_point at, std::string_view event,
                     std::string_view detail = {}) {
  if constexpr (kTimingTrace) write_trace_line(at, event, detail);
}

}  // namespace tavro::diagnostics

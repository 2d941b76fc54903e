// The host's own cost of one correct_text call: a new HTTP client, the request, the JSON parse
// and the three log lines, against a loopback service that answers at once. Prints the median
// and the 95th percentile per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "core/correction/correction_request.h"
#include "core/diagnostics/diagnostic_log.h"
#include "loopback_http_server.h"
#include "platform/fake/fake_folders.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path bench_dir(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("tavro_bench_" + std::string(name));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[std::min(micros.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(micros.size())))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p95_us"] = at(0.95);
}

void BM_CorrectTextOverhead(benchmark::State& state) {
  tavro::test_support::LoopbackHttpServer server([](const tavro::test_support::ReceivedRequest&) {
    return tavro::test_support::CannedResponse{.body =
                                                   R"({"correctedText":"Jeg skriver en tekst."})"};
  });
  const auto dir = bench_dir("correct_text");
  tavro::fake::FakeFolders folders(dir);
  const tavro::correction::CorrectionOptions options{server.base_url(), std::nullopt};
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto answer = tavro::correction::correct_text(folders, options, "Jeg skriver en tekts.", "da");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
  report_percentiles(state, micros);
  fs::remove_all(dir);
}
BENCHMARK(BM_CorrectTextOverhead)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_AppendDiagnosticLine(benchmark::State& state) {
  const auto dir = bench_dir("log");
  tavro::fake::FakeFolders folders(dir);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto written = tavro::diagnostics::append_diagnostic_line(folders, "Copy started");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!written) state.SkipWithError(written.error().c_str());
  }
  report_percentiles(state, micros);
  fs::remove_all(dir);
}
BENCHMARK(BM_AppendDiagnosticLine)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

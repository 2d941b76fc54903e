#pragma once
// The corrector with the real data files, as the service loads it; for tests and the fuzz target.
#include <cstdlib>
#include <future>
#include <iostream>

#include "corrector.h"

namespace tavro::service {

// Both engines loaded from TAVRO_SERVICE_DATA_DIR side by side; ends the program with the
// loader's message when they cannot load, as nothing can be tested without them.
inline Corrector load_real_corrector(CorrectorOptions options) {
  EngineFiles files;
  files.data_dir = TAVRO_SERVICE_DATA_DIR;
  auto danish =
      std::async(std::launch::async, [&] { return LanguageEngine::load(Language::danish, files); });
  auto english = LanguageEngine::load(Language::english, files);
  auto da = danish.get();
  if (!da || !english) {
    std::cerr << "cannot load the engines: " << (da ? english.error() : da.error()) << "\n";
    std::abort();
  }
  return Corrector(std::move(*da), std::move(*english), options);
}

}  // namespace tavro::service

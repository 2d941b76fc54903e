// The composition root: builds the platform, the core and the shell, then runs the loop.
#include <iostream>

#include "core/assets/page_assets.h"
#include "core/config/app_config.h"

int main() {
  const auto& config = tavro::config::app_config();
  std::cout << config.identity.product_name << ' ' << config.identity.version << " ("
            << tavro::assets::page_assets().size() << " page files embedded)\n";
  return 0;
}

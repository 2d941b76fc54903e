/*
 * Reads a gzip file whole into memory through zlib, closing the handle on every return, and turns
 * a failed open or read into a message that names the path.
 */
#include "compressed_file.h"

#include <zlib.h>

#include <memory>

namespace tavro::service {

tl::expected<std::string, std::string> read_gzip_file(const std::string& path) {
  const std::unique_ptr<gzFile_s, decltype(&gzclose)> file(gzopen(path.c_str(), "rb"), &gzclose);
  if (!file) return tl::make_unexpected("cannot read " + path);
  gzbuffer(file.get(), 1 << 17);
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    const int got = gzread(file.get(), buffer, sizeof buffer);
    // A negative count is a zlib error, whose text gzerror gives while the handle is still open.
    if (got < 0) {
      int code = 0;
      return tl::make_unexpected(path + " is damaged: " + gzerror(file.get(), &code));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace tavro::service

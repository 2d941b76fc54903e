#pragma once
// Splits a UTF-8 text into spans that together cover every byte of it, in order. Only `word`
// spans may be corrected; everything else (spacing, punctuation, numbers, URLs, e-mail addresses,
// code-like strings) is copied back byte for byte.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tavro::service {

struct Token {
  enum class Kind { word, other };
  Kind kind = Kind::other;
  std::size_t begin = 0;
  std::size_t size = 0;
  // A word that opens a sentence (text start, after . ! ? or a line break): a capital letter
  // there says nothing about a proper noun.
  bool sentence_start = false;
};

// The spans of `text`; their concatenation is exactly `text`.
std::vector<Token> tokenise(std::string_view text);

}  // namespace tavro::service

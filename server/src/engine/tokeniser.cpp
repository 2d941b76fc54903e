/*
 * Splits text into word and other tokens in one forward pass. Splitter first alternates between
 * runs of spacing and runs of non-spacing code points. Each spacing run becomes an `other` span,
 * and each other chunk is either passed through whole or cut into words and single code points.
 * The sentence_start_ flag carries across runs: it is set at the text start, at a line break and
 * after . ! ? or an ellipsis, and cleared by any letter run or passed-through chunk. Adjacent
 * other spans are merged, so two `other` tokens never follow each other.
 */
#include "tokeniser.h"

#include <algorithm>
#include <cctype>

#include "latin1_text.h"

namespace tavro::service {
namespace {

bool is_space(char32_t c) {
  // Covers ASCII tab to carriage return plus Unicode spaces, including the no-break, zero-width
  // and byte-order-mark code points, so these never become part of a word.
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool is_apostrophe(char32_t c) {
  return c == '\'' || c == 0x2019;
}

bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_sentence_end(char32_t c) {
  return c == '.' || c == '!' || c == '?' || c == 0x2026;
}

// Only the haystack is lowered, so `needle` must already be lower case.
bool contains_ci(std::string_view hay, std::string_view needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != hay.end();
}

// Chunks that are addresses, paths, markup or abbreviations with inner dots pass through whole:
// a spelling fix inside them would break them.
bool is_protected_chunk(std::string_view chunk) {
  // A single such character anywhere protects the chunk, e.g. "user@host" or "a_b".
  if (chunk.find_first_of("/\\_=<>{}|~^$#%&@*+`") != std::string_view::npos) return true;
  if (contains_ci(chunk, "www.")) return true;
  // Skipping the first and last byte means "end." and ".net" are not protected by their dots,
  // while "e.g." is: the dot at index 1 is followed by "g".
  for (std::size_t i = 1; i + 1 < chunk.size(); ++i) {
    if (chunk[i] != '.') continue;
    const CodePoint next = decode_at(chunk, i + 1);
    if (is_word_letter(next.value) || is_digit(next.value)) return true;
  }
  return false;
}

class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  std::vector<Token> run() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const std::size_t start = pos;
      // The class of the run is fixed by its first code point, and the inner loop stops at the
      // first code point of the other class.
      bool space = is_space(decode_at(text_, pos).value);
      while (pos < text_.size()) {
        const CodePoint cp = decode_at(text_, pos);
        if (is_space(cp.value) != space) break;
        // A line break inside spacing starts a new sentence even without a full stop.
        if (space && (cp.value == '\n' || cp.value == 0x2028 || cp.value == 0x2029)) {
          sentence_start_ = true;
        }
        pos += cp.bytes;
      }
      if (space) {
        emit_other(start, pos);
      } else {
        split_chunk(start, pos);
      }
    }
    return std::move(tokens_);
  }

 private:
  void emit_other(std::size_t begin, std::size_t end) {
    if (end == begin) return;
    // Merging keeps consecutive non-word pieces in one span, e.g. ", " becomes a single token.
    if (!tokens_.empty() && tokens_.back().kind == Token::Kind::other) {
      tokens_.back().size += end - begin;
    } else {
      tokens_.push_back({Token::Kind::other, begin, end - begin, false});
    }
  }

  void split_chunk(std::size_t begin, std::size_t end) {
    const std::string_view chunk = text_.substr(begin, end - begin);
    if (is_protected_chunk(chunk)) {
      emit_other(begin, end);
      // A protected chunk ending in a dot does not start a sentence, so in "e.g. Bob" the word
      // "Bob" is not at a sentence start.
      sentence_start_ = false;
      return;
    }
    std::size_t pos = begin;
    while (pos < end) {
      const CodePoint cp = decode_at(text_, pos);
      // Each punctuation mark or digit is emitted alone and then merged by emit_other.
      if (!is_word_letter(cp.value)) {
        track_sentence(cp.value);
        emit_other(pos, pos + cp.bytes);
        pos += cp.bytes;
        continue;
      }
      const std::size_t word_end = scan_word(pos, end);
      // Letters touching a digit are not words: in "3rd" the byte before "r" is '3', and in "mp3"
      // the scan stops at '3'. Both spans pass through as `other`.
      const bool touches_digit =
          (pos > begin && is_digit(static_cast<unsigned char>(text_[pos - 1]))) ||
          (word_end < end && is_digit(decode_at(text_, word_end).value));
      if (touches_digit) {
        emit_other(pos, word_end);
      } else {
        tokens_.push_back({Token::Kind::word, pos, word_end - pos, sentence_start_});
      }
      // This is cleared even for a digit-touching run, so a word after "3rd" does not open a
      // sentence.
      sentence_start_ = false;
      pos = word_end;
    }
  }

  // A word is a run of letters; an apostrophe between two letters belongs to it (don't, it's).
  std::size_t scan_word(std::size_t pos, std::size_t end) const {
    // Digits end a word, and an apostrophe joins only when a letter follows inside the chunk.
    // "don't" is one word, while "users'" stops before its apostrophe.
    while (pos < end) {
      const CodePoint cp = decode_at(text_, pos);
      if (is_word_letter(cp.value) || is_digit(cp.value)) {
        if (is_digit(cp.value)) break;
        pos += cp.bytes;
        continue;
      }
      if (is_apostrophe(cp.value) && pos + cp.bytes < end &&
          is_word_letter(decode_at(text_, pos + cp.bytes).value)) {
        pos += cp.bytes;
        continue;
      }
      break;
    }
    return pos;
  }

  void track_sentence(char32_t c) {
    if (is_sentence_end(c)) sentence_start_ = true;
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  // Starting true makes the first word of the text a sentence start.
  bool sentence_start_ = true;
};

}  // namespace

std::vector<Token> tokenise(std::string_view text) {
  return Splitter(text).run();
}

}  // namespace tavro::service

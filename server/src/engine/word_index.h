#pragma once
// Every word form of a dictionary with its corpus frequency, and two ways to find the forms near a
// misspelling: a symmetric-delete index (all forms within two edits, found by looking up the
// deletions of the word's first letters) and a sound index (forms whose phonetic key is within one
// edit of the misspelling's key).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "language.h"

namespace tavro::service {

using WordId = std::uint32_t;

class WordIndex {
 public:
  // Indexes `forms` (Latin-1 dictionary forms, any case) with `counts` (lower-case Latin-1 form to
  // number of occurrences in a corpus).
  WordIndex(Language language, std::vector<std::string> forms,
            const std::unordered_map<std::string, std::uint32_t>& counts);

  std::size_t size() const { return offsets_.size() - 1; }
  // The form as the dictionary writes it.
  std::string_view form(WordId id) const { return slice(forms_, id); }
  // The lower-case form.
  std::string_view lower(WordId id) const { return slice(lowers_, id); }
  std::string_view key(WordId id) const;
  std::uint32_t count(WordId id) const { return counts_[id]; }
  // The form whose lower-case spelling is `lower_word`, if the dictionary has one.
  std::optional<WordId> find(std::string_view lower_word) const;

  // Appends the forms within two plain edits of `lower_word`.
  void near_in_spelling(std::string_view lower_word, std::vector<WordId>& out) const;
  // Appends the forms whose phonetic key is `key`.
  void same_sound(std::string_view key, std::vector<WordId>& out) const { lookup_key(key, out); }
  // Appends the forms whose phonetic key is within one edit of `key`.
  void near_in_sound(std::string_view key, std::vector<WordId>& out) const;

 private:
  std::string_view slice(const std::string& buffer, WordId id) const {
    return std::string_view(buffer).substr(offsets_[id], offsets_[id + 1] - offsets_[id]);
  }
  void build_spelling_index();
  void build_sound_index(Language language);
  void lookup_key(std::string_view key, std::vector<WordId>& out) const;

  // The entries of a sorted (hash << 24 | id) table whose hash is `h`, found through a directory
  // of the hashes' top bits instead of a binary search over the whole table.
  struct HashTable {
    std::vector<std::uint64_t> entries;
    std::vector<std::uint32_t> directory;
    void finish();
    template <typename F>
    void for_each(std::uint64_t h, F&& f) const;
  };

  std::string forms_;
  std::string lowers_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> counts_;
  // Start of each run of forms that share their first letters, in sorted order, plus the end.
  std::vector<std::uint32_t> prefix_starts_;
  // (hash of a deletion of a prefix) << 24 | prefix number, sorted.
  HashTable deletions_;
  std::string keys_;
  std::vector<std::uint32_t> key_offsets_;
  // (hash of a phonetic key) << 24 | word id, sorted.
  HashTable sound_;
  std::string key_alphabet_;
};

}  // namespace tavro::service

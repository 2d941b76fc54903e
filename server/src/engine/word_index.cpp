/*
 * Stores the word forms sorted by lower-case spelling, and each form's id is its position in that
 * order. lowers_ and forms_ grow in step, and offsets_ marks where each lower-case form ends. Two
 * hash tables serve searches, each a sorted list of 64-bit entries with a 40-bit hash above a
 * 24-bit number, plus a directory over the top 20 hash bits. deletions_ leads from deletion
 * variants of seven-letter prefixes to groups of consecutive ids. sound_ leads from a phonetic key
 * to the ids that have it. The constructor must sort and store the forms before building either
 * table, since both read lower(id).
 */
#include "word_index.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "edit_cost.h"
#include "latin1_text.h"
#include "phonetic_key.h"

namespace tavro::service {
namespace {

// Deletions are taken from the first kPrefix letters only: the index stays small, and the full
// distance is checked on every form the prefix brings.
constexpr std::size_t kPrefix = 7;
// This bounds both how many letters are deleted from a prefix and the final full-word distance.
constexpr int kMaxEdits = 2;
// The low 24 bits hold an id or a group number, so at most 16,777,216 can be told apart. The 40
// hash bits above them fill the 64.
constexpr std::uint64_t kIdBits = 24;
constexpr std::uint64_t kIdMask = (1ULL << kIdBits) - 1;

// The hash is a byte-wise xor-and-multiply, with its high bits folded down and then cut to 40
// bits. Collisions are possible, so every lookup result is checked again against the real string
// or distance.
std::uint64_t hash40(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return (h ^ (h >> 29)) & ((1ULL << 40) - 1);
}

// The hashes of `s` and of every string made by deleting up to two of its letters.
void deletion_hashes(std::string_view s, std::vector<std::uint64_t>& out) {
  // A string of n letters yields 1 + n + n(n-1)/2 hashes, e.g. 29 for a seven-letter prefix,
  // before duplicates from repeated letters are removed.
  out.clear();
  out.push_back(hash40(s));
  std::string one;
  std::string two;
  for (std::size_t i = 0; i < s.size(); ++i) {
    one.assign(s.substr(0, i)).append(s.substr(i + 1));
    out.push_back(hash40(one));
    // Starting j at i deletes each pair of positions once rather than in both orders.
    for (std::size_t j = i; j < one.size(); ++j) {
      two.assign(one.substr(0, j)).append(one.substr(j + 1));
      out.push_back(hash40(two));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

constexpr int kDirectoryBits = 20;

std::size_t directory_slot(std::uint64_t h) {
  // The top 20 of the 40 hash bits pick a slot.
  return static_cast<std::size_t>(h >> (40 - kDirectoryBits));
}

}  // namespace

void WordIndex::HashTable::finish() {
  // The hash sits in the high bits, so sorting groups entries by hash, and each slot becomes one
  // contiguous range.
  std::sort(entries.begin(), entries.end());
  entries.shrink_to_fit();
  // The extra last element lets for_each read directory[slot + 1] for the final slot, where it
  // equals entries.size().
  directory.assign((std::size_t{1} << kDirectoryBits) + 1, 0);
  std::size_t e = 0;
  for (std::size_t slot = 0; slot < directory.size(); ++slot) {
    while (e < entries.size() && directory_slot(entries[e] >> kIdBits) < slot) ++e;
    directory[slot] = static_cast<std::uint32_t>(e);
  }
}

template <typename F>
void WordIndex::HashTable::for_each(std::uint64_t h, F&& f) const {
  const std::size_t slot = directory_slot(h);
  for (std::size_t e = directory[slot]; e < directory[slot + 1]; ++e) {
    // Slots share only 20 bits, so the full 40-bit hash is compared here.
    if ((entries[e] >> kIdBits) == h) f(static_cast<std::uint32_t>(entries[e] & kIdMask));
  }
}

WordIndex::WordIndex(Language language, std::vector<std::string> forms,
                     const std::unordered_map<std::string, std::uint32_t>& counts) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(forms.size());
  lowers_.reserve(forms.size() * 12);
  forms_.reserve(forms.size() * 12);
  for (auto& f : forms) {
    // Empty forms and forms of 60 bytes or more are dropped.
    if (f.empty() || f.size() >= 60) continue;
    std::string low = lower_latin1(f);
    entries.emplace_back(std::move(low), std::move(f));
  }
  // Sorted by lower-case form, a lower-case dictionary form before its capitalised twin; only the
  // first of each lower-case form is kept.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // When lower-case spellings tie, the form that is already lower case sorts first. Of "bill"
    // and "Bill", only "bill" survives unique. A lone "Bill" is still kept under the key "bill".
    return (a.first == a.second) > (b.first == b.second);
  });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                entries.end());
  offsets_.reserve(entries.size() + 1);
  offsets_.push_back(0);
  counts_.reserve(entries.size());
  for (const auto& [low, form] : entries) {
    lowers_ += low;
    forms_ += form;
    // The offset is pushed after appending, so lower(id) spans offsets_[id] to offsets_[id + 1].
    offsets_.push_back(static_cast<std::uint32_t>(lowers_.size()));
    const auto it = counts.find(low);
    counts_.push_back(it == counts.end() ? 0 : it->second);
  }
  build_spelling_index();
  build_sound_index(language);
}

void WordIndex::build_spelling_index() {
  std::string_view last;
  std::vector<std::uint64_t> hashes;
  deletions_.entries.reserve(size() * 12);
  for (WordId id = 0; id < size(); ++id) {
    // The ids are sorted, so forms sharing their first seven lower-case letters are consecutive.
    // "internal" and "internally" fall in one group keyed "interna". Shorter words use the whole
    // word as the key.
    const std::string_view prefix = lower(id).substr(0, kPrefix);
    if (id != 0 && prefix == last) continue;
    last = prefix;
    const auto number = static_cast<std::uint64_t>(prefix_starts_.size());
    prefix_starts_.push_back(id);
    deletion_hashes(prefix, hashes);
    for (const auto h : hashes) deletions_.entries.push_back((h << kIdBits) | number);
  }
  // The sentinel makes prefix_starts_[p + 1] the end of every group, the last one included.
  prefix_starts_.push_back(static_cast<std::uint32_t>(size()));
  deletions_.finish();
}

void WordIndex::build_sound_index(Language language) {
  key_offsets_.reserve(size() + 1);
  sound_.entries.reserve(size());
  key_offsets_.push_back(0);
  // Records every byte used in any key, in byte order, so near_in_sound tries only insertions and
  // substitutions that can occur in a key.
  std::array<bool, 256> seen{};
  for (WordId id = 0; id < size(); ++id) {
    const std::string k = phonetic_key(language, lower(id));
    keys_ += k;
    key_offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
    for (const char c : k) seen[static_cast<unsigned char>(c)] = true;
    sound_.entries.push_back((hash40(k) << kIdBits) | id);
  }
  for (int c = 0; c < 256; ++c) {
    if (seen[static_cast<std::size_t>(c)]) key_alphabet_.push_back(static_cast<char>(c));
  }
  sound_.finish();
}

std::optional<WordId> WordIndex::find(std::string_view lower_word) const {
  // The forms are stored in the byte order of their lower-case spellings.
  WordId lo = 0;
  auto hi = static_cast<WordId>(size());
  while (lo < hi) {
    const WordId mid = lo + (hi - lo) / 2;
    // This is a lower_bound search under the same string ordering the constructor sorted by.
    if (lower(mid) < lower_word)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < size() && lower(lo) == lower_word) return lo;
  return std::nullopt;
}

std::string_view WordIndex::key(WordId id) const {
  return std::string_view(keys_).substr(key_offsets_[id], key_offsets_[id + 1] - key_offsets_[id]);
}

void WordIndex::near_in_spelling(std::string_view word, std::vector<WordId>& out) const {
  std::vector<std::uint64_t> hashes;
  // A stored prefix is reached when it shares a deletion variant with the query's prefix.
  // Duplicate group numbers are removed so each group is scanned only once.
  deletion_hashes(word.substr(0, kPrefix), hashes);
  std::vector<std::uint32_t> prefixes;
  for (const auto h : hashes) {
    deletions_.for_each(h, [&](std::uint32_t prefix) { prefixes.push_back(prefix); });
  }
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  for (const auto p : prefixes) {
    for (WordId id = prefix_starts_[p]; id < prefix_starts_[p + 1]; ++id) {
      // Groups are disjoint, so each id is appended at most once per call. Appended ids add to
      // whatever `out` already holds.
      if (osa_distance(word, lower(id), kMaxEdits) <= kMaxEdits) out.push_back(id);
    }
  }
}

void WordIndex::lookup_key(std::string_view k, std::vector<WordId>& out) const {
  sound_.for_each(hash40(k), [&](std::uint32_t id) {
    // The key is compared because different keys can share a 40-bit hash.
    if (key(id) == k) out.push_back(id);
  });
}

void WordIndex::near_in_sound(std::string_view k, std::vector<WordId>& out) const {
  // The exact key is looked up first. Then, for each position, come one deletion, one insertion of
  // every alphabet byte and one substitution by every other byte. Equal variants can arise twice,
  // e.g. inserting 'a' just before or just after an existing 'a', so `out` may hold an id more
  // than once.
  lookup_key(k, out);
  std::string variant;
  for (std::size_t i = 0; i <= k.size(); ++i) {
    if (i < k.size()) {
      variant.assign(k.substr(0, i)).append(k.substr(i + 1));
      lookup_key(variant, out);
    }
    for (const char c : key_alphabet_) {
      variant.assign(k.substr(0, i)).append(1, c).append(k.substr(i));
      lookup_key(variant, out);
      // A substitution by the same byte would only repeat the exact key.
      if (i < k.size() && k[i] != c) {
        variant.assign(k.substr(0, i)).append(1, c).append(k.substr(i + 1));
        lookup_key(variant, out);
      }
    }
  }
}

}  // namespace tavro::service

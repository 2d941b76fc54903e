#pragma once
// Corrects a whole text: every word that Hunspell does not know is replaced by its best candidate
// in the writer's casing, and every other byte comes back as it was.
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "language_engine.h"
#include "tokeniser.h"
#include "word_context.h"

namespace tavro::service {

// The longest unknown lower-case word, in letters, that a technical sentence leaves as a name.
inline constexpr std::size_t kLongestTechnicalName = 8;

// The longest word that is corrected, in letters: the longest word of either dictionary (45) with a
// margin for misspellings.
inline constexpr std::size_t kLongestCorrectableWord = 60;

// Corrects one UTF-8 word token, or returns nothing to keep it. `foreign`, when given, is the
// engine of a language whose words may appear untranslated in the text (English terms in Danish).
std::optional<std::string> correct_word(const LanguageEngine& engine, std::string_view utf8_word,
                                        const WordContext& context,
                                        const LanguageEngine* foreign = nullptr);

struct CorrectorOptions {
  // Remember the decision for each word in its context (up to a bounded number of words), as
  // real texts repeat words.
  bool cache_words = true;
  // Threads that share the words of one long text, the calling thread included; the engines
  // need as many Hunspell objects more.
  std::size_t text_threads = 1;
};

// The moment by which a text's words must be decided; words still open then are kept as written.
using Deadline = std::chrono::steady_clock::time_point;

// The engine as the service calls it; the HTTP side reaches it through the program's adapter.
class Corrector {
 public:
  // Takes the engines of both languages.
  Corrector(std::unique_ptr<LanguageEngine> danish, std::unique_ptr<LanguageEngine> english,
            CorrectorOptions options = {});
  ~Corrector();
  Corrector(const Corrector&) = delete;
  Corrector& operator=(const Corrector&) = delete;

  // The corrected form of the UTF-8 `text`; a word not yet decided at `deadline` stays as written,
  // so one long text cannot hold a worker for longer than its budget and one word.
  std::string correct(Language language, std::string_view text,
                      Deadline deadline = Deadline::max()) const;

  const LanguageEngine& engine(Language language) const;

 private:
  // What the cache holds for a word in its context: whether it was decided, and its correction
  // (nothing to keep the word).
  struct CachedDecision {
    bool found = false;
    std::optional<std::string> correction;
  };

  // A word's correction (or nothing) in one language and context, shared by all threads.
  class WordCache {
   public:
    // The decision stored under `key`, if any.
    CachedDecision find(const std::string& key) const;
    // Stores the decision for `key`, making room when its shard is full.
    void store(const std::string& key, const std::optional<std::string>& value) const;

   private:
    struct Shard {
      std::mutex mutex;
      std::unordered_map<std::string, std::optional<std::string>> entries;
    };
    static constexpr std::size_t kShards = 16;
    static constexpr std::size_t kEntriesPerShard = 16384;
    Shard& shard(const std::string& key) const;
    mutable std::array<Shard, kShards> shards_;
  };

  // One distinct word of a text in its context, and what becomes of it.
  struct WordDecision {
    std::string_view word;
    WordContext context;
    std::optional<std::string> correction;
  };

  std::optional<std::string> corrected_word(Language language, std::string_view word,
                                            const WordContext& context) const;
  // Fills in every decision's correction, on the text threads when there are many.
  void decide(Language language, std::vector<WordDecision>& decisions, Deadline deadline) const;

  std::unique_ptr<LanguageEngine> danish_;
  std::unique_ptr<LanguageEngine> english_;
  CorrectorOptions options_;
  WordCache cache_;
  std::unique_ptr<boost::asio::thread_pool> helpers_;
};

}  // namespace tavro::service

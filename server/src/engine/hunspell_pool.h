#pragma once
// Hunspell objects keep scratch state while they check a word, so one object serves one thread at
// a time. The pool hands out loaded objects and takes them back.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Hunspell;

namespace tavro::service {

class HunspellPool {
 public:
  // Loads `count` objects from the dictionary pair `<stem>.aff` / `<stem>.dic`.
  HunspellPool(const std::string& stem, std::size_t count);
  ~HunspellPool();
  HunspellPool(const HunspellPool&) = delete;
  HunspellPool& operator=(const HunspellPool&) = delete;

  // True when Hunspell accepts the UTF-8 word (including its compounds and case rules).
  bool spell(const std::string& utf8_word) const;
  // Hunspell's own suggestions for the UTF-8 word, best first.
  std::vector<std::string> suggest(const std::string& utf8_word) const;

 private:
  class Lease;
  Hunspell* acquire() const;
  void release(Hunspell* h) const;

  std::vector<std::unique_ptr<Hunspell>> all_;
  mutable std::vector<Hunspell*> free_;
  mutable std::mutex mutex_;
  mutable std::condition_variable available_;
};

}  // namespace tavro::service

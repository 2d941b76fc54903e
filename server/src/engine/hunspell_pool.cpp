/*
 * Keeps a fixed set of loaded Hunspell objects and lends each one to a single caller at a time.
 * spell and suggest each take a Lease: its constructor blocks in acquire until an object is free,
 * and its destructor hands the object back through release, which wakes one waiter. The free list
 * and the condition variable are shared under one mutex.
 */
#include "hunspell_pool.h"

#include <hunspell/hunspell.hxx>

namespace tavro::service {

class HunspellPool::Lease {
 public:
  explicit Lease(const HunspellPool& pool) : pool_(pool), h_(pool.acquire()) {}
  ~Lease() { pool_.release(h_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Hunspell& operator*() const { return *h_; }

 private:
  const HunspellPool& pool_;
  Hunspell* h_;
};

HunspellPool::HunspellPool(const std::string& stem, std::size_t count) {
  const std::string aff = stem + ".aff";
  const std::string dic = stem + ".dic";
  // A count of zero still loads one object, because acquire would otherwise wait forever on an
  // empty free list.
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    all_.push_back(std::make_unique<Hunspell>(aff.c_str(), dic.c_str()));
    free_.push_back(all_.back().get());
  }
}

HunspellPool::~HunspellPool() = default;

Hunspell* HunspellPool::acquire() const {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return !free_.empty(); });
  Hunspell* h = free_.back();
  free_.pop_back();
  return h;
}

void HunspellPool::release(Hunspell* h) const {
  {
    const std::lock_guard lock(mutex_);
    free_.push_back(h);
  }
  // The notify comes after the lock is dropped, so the woken waiter can take the mutex at once.
  available_.notify_one();
}

bool HunspellPool::spell(const std::string& utf8_word) const {
  const Lease h(*this);
  return (*h).spell(utf8_word);
}

std::vector<std::string> HunspellPool::suggest(const std::string& utf8_word) const {
  const Lease h(*this);
  return (*h).suggest(utf8_word);
}

}  // namespace tavro::service

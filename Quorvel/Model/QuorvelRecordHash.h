// Hashing for the display records: one combiner that walks the same fields as
// the records' equality, so equal values hash alike. Sets and maps are ordered
// containers, so walking them in order hashes them as unordered collections.
#ifndef QUORVEL_MODEL_QUORVELRECORDHASH_H_
#define QUORVEL_MODEL_QUORVELRECORDHASH_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quorvel_hash {

inline void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void add(std::size_t& seed, const T& value);

template <class T>
void addValue(std::size_t& seed, const T& value) {
  combine(seed, std::hash<T>{}(value));
}

template <class T>
void addValue(std::size_t& seed, const std::optional<T>& value) {
  combine(seed, value.has_value() ? 1 : 0);
  if (value) add(seed, *value);
}

template <class T>
void addValue(std::size_t& seed, const std::vector<T>& values) {
  combine(seed, values.size());
  for (const T& v : values) add(seed, v);
}

template <class T>
void addValue(std::size_t& seed, const std::set<T>& values) {
  combine(seed, values.size());
  for (const T& v : values) add(seed, v);
}

template <class K, class V>
void addValue(std::size_t& seed, const std::map<K, V>& values) {
  combine(seed, values.size());
  for (const auto& [k, v] : values) {
    add(seed, k);
    add(seed, v);
  }
}

template <class T>
void add(std::size_t& seed, const T& value) {
  addValue(seed, value);
}

// The hash of |fields| in the order given.
template <class... Fields>
std::size_t fields(const Fields&... values) {
  std::size_t seed = 0;
  (add(seed, values), ...);
  return seed;
}

}  // namespace quorvel_hash

#endif  // QUORVEL_MODEL_QUORVELRECORDHASH_H_

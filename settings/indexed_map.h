#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessarine {

// The object type of the program's JSON: the members in the order they were added (the
// file's order, which the writer keeps), found by name in constant time. nlohmann's
// ordered_map keeps the order as well but finds a name by walking every member, so one
// object of many members cost the square of their number to read, merge and write. A
// small object is walked still; from INDEXED_FROM members on, a table of positions by the
// names' hash finds a member. A name is never changed in place: the table would not know.
//
// The template's parameters are those nlohmann passes to an object type; the key
// comparison and the allocator it offers are not needed.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class IndexedMap : public std::vector<std::pair<Key, T>> {
  public:
    using Container = std::vector<std::pair<Key, T>>;
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    // Transparent, so that nlohmann looks up a `const char*` or a string_view without
    // making a key of it.
    using key_compare = std::equal_to<>;

    static constexpr size_type INDEXED_FROM = 16;

    IndexedMap() = default;
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    IndexedMap(It first, It last) {
        insert(first, last);
    }
    IndexedMap(std::initializer_list<value_type> members) {
        insert(members.begin(), members.end());
    }
    IndexedMap(const IndexedMap& other)
        : Container(other),
          slots_(other.slots_ ? std::make_unique<Slots>(*other.slots_) : nullptr) {}
    IndexedMap(IndexedMap&&) noexcept = default;
    IndexedMap& operator=(const IndexedMap& other) {
        if (this != &other) *this = IndexedMap(other);
        return *this;
    }
    IndexedMap& operator=(IndexedMap&&) noexcept = default;
    ~IndexedMap() = default;

    iterator find(std::string_view key) { return this->begin() + position(key); }
    const_iterator find(std::string_view key) const { return this->begin() + position(key); }
    size_type count(std::string_view key) const { return position(key) != this->size() ? 1 : 0; }

    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        const size_type at = position(key);
        if (at != this->size()) return {this->begin() + at, false};
        append(std::forward<K>(key), std::forward<V>(value));
        return {std::prev(this->end()), true};
    }

    template <class K,
              class = std::enable_if_t<std::is_convertible<const K&, std::string_view>::value>>
    T& operator[](K&& key) {
        const size_type at = position(key);
        if (at != this->size()) return Container::operator[](at).second;
        return append(std::forward<K>(key), T()).second;
    }

    std::pair<iterator, bool> insert(const value_type& member) {
        return emplace(member.first, member.second);
    }
    std::pair<iterator, bool> insert(value_type&& member) {
        return emplace(std::move(member.first), std::move(member.second));
    }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) emplace(first->first, first->second);
    }

    size_type erase(std::string_view key) {
        const size_type at = position(key);
        if (at == this->size()) return 0;
        erase(this->begin() + at);
        return 1;
    }
    iterator erase(const_iterator member) { return erase(member, std::next(member)); }
    iterator erase(const_iterator first, const_iterator last) {
        const iterator next = Container::erase(first, last);
        reindex();
        return next;
    }

    void clear() noexcept {
        Container::clear();
        slots_.reset();
    }

  private:
    // 0 for a free slot, else the member's position plus one. At most half are taken, so
    // a search meets a free slot soon.
    using Slots = std::vector<std::uint32_t>;

    static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // The member's position, or size() when there is none of that name.
    size_type position(std::string_view key) const {
        if (!slots_) {
            for (size_type i = 0; i < this->size(); ++i)
                if (std::string_view(Container::operator[](i).first) == key) return i;
            return this->size();
        }
        const Slots& table = *slots_;
        const std::size_t mask = table.size() - 1;
        for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
            if (table[s] == 0) return this->size();
            const size_type at = table[s] - 1;
            if (std::string_view(Container::operator[](at).first) == key) return at;
        }
    }

    template <class K, class V>
    value_type& append(K&& key, V&& value) {
        Container::emplace_back(std::forward<K>(key), std::forward<V>(value));
        if (slots_ && this->size() * 2 <= slots_->size())
            place(this->size() - 1);
        else if (this->size() >= INDEXED_FROM)
            reindex();
        return this->back();
    }

    void place(size_type at) {
        Slots& table = *slots_;
        const std::size_t mask = table.size() - 1;
        std::size_t s = hash(Container::operator[](at).first) & mask;
        while (table[s] != 0) s = (s + 1) & mask;
        table[s] = static_cast<std::uint32_t>(at + 1);
    }

    // A table a quarter full, so that it grows only once the object has doubled.
    void reindex() {
        if (this->size() < INDEXED_FROM) {
            slots_.reset();
            return;
        }
        std::size_t capacity = 4 * INDEXED_FROM;
        while (capacity < 4 * this->size()) capacity *= 2;
        slots_ = std::make_unique<Slots>(capacity, 0);
        for (size_type i = 0; i < this->size(); ++i) place(i);
    }

    std::unique_ptr<Slots> slots_;
};

}  // namespace tessarine

#pragma once
// A list whose elements are shared, never copied: copying the list copies one
// pointer per element, and an element two lists share is the same object, so
// "unchanged" is a pointer comparison. Elements cannot change; a list changes
// by putting a new element in a place. Reads as a vector of `T`: size(),
// [i], front(), iteration yielding `const T&`.
//
// For long lists handed from a worker to the screen after each write (the
// invoice list): the worker keeps its list, the screen gets a copy of the
// pointers, and only the rows a write changed are new objects.
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace brevanto {

template <typename T>
class SharedList {
public:
    using value_type = T;
    using Element = std::shared_ptr<const T>;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<Element>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { auto was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { auto was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        typename std::vector<Element>::const_iterator at_{};
    };
    using iterator = const_iterator;

    SharedList() = default;
    // Each value in an element of its own.
    explicit SharedList(std::vector<T> values) {
        elements_.reserve(values.size());
        for (T& value : values) elements_.push_back(std::make_shared<const T>(std::move(value)));
    }

    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    const T& operator[](std::size_t at) const { return *elements_[at]; }
    const T& front() const { return *elements_.front(); }
    const T& back() const { return *elements_.back(); }
    const_iterator begin() const { return const_iterator(elements_.begin()); }
    const_iterator end() const { return const_iterator(elements_.end()); }

    // The shared elements themselves, to change the list a place at a time.
    const std::vector<Element>& elements() const { return elements_; }
    std::vector<Element>& elements() { return elements_; }
    void push_back(T value) { elements_.push_back(std::make_shared<const T>(std::move(value))); }
    // `value` in place of the element at `at` (lists sharing the old one keep it).
    void replace(std::size_t at, T value) { elements_[at] = std::make_shared<const T>(std::move(value)); }
    void clear() { elements_.clear(); }

    // The values, equal element by element (a shared element is equal to itself).
    bool operator==(const SharedList& other) const {
        if (size() != other.size()) return false;
        for (std::size_t i = 0; i < size(); ++i)
            if (elements_[i] != other.elements_[i] && !(*elements_[i] == *other.elements_[i])) return false;
        return true;
    }
    friend bool operator==(const SharedList& list, const std::vector<T>& values) {
        if (list.size() != values.size()) return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!(list[i] == values[i])) return false;
        return true;
    }

private:
    std::vector<Element> elements_;
};

}  // namespace brevanto

#pragma once

#include <QtGlobal>
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ranges>
#include <unordered_map>
#include <utility>
#include <vector>

// A dictionary that keeps its entries in order: the order in which keys were first added,
// unless entries are inserted at, moved to or sorted into other positions. It is both a
// random-access collection of (key, value) elements indexed by position and a hash map.
//
// Broken preconditions (a repeated key while building, an invalid position, inserting a
// present key, removing from an empty dictionary) are programming errors: they stop the
// process with a message naming the operation. Operations that may find nothing return an
// empty optional and change nothing.
template <class Key, class Value, class Hash = std::hash<Key>> class OrderedDictionary {
public:
    using Index = std::ptrdiff_t;

    struct Element {
        Key key;
        Value value;
        bool operator==(const Element&) const = default;
    };

    // Compares two elements: true when the first belongs before the second. May throw;
    // the exception passes on to the caller.
    using Ordering = std::function<bool(const Element&, const Element&)>;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Element;
        using difference_type = Index;
        using pointer = void;
        using reference = Element;

        Iterator() = default;
        Iterator(const OrderedDictionary* dictionary, Index index)
            : dictionary_(dictionary)
            , index_(index)
        {
        }
        Element operator*() const { return (*dictionary_)[index_]; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index_;
            return before;
        }
        Iterator& operator--()
        {
            --index_;
            return *this;
        }
        Iterator operator+(Index offset) const { return Iterator(dictionary_, index_ + offset); }
        Index operator-(const Iterator& other) const { return index_ - other.index_; }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        Index index() const { return index_; }

    private:
        const OrderedDictionary* dictionary_ = nullptr;
        Index index_ = 0;
    };

    // A view of positions [startIndex, endIndex) of a dictionary; positions are those of the
    // dictionary. Valid while the dictionary is alive and unchanged.
    class Slice {
    public:
        Slice(const OrderedDictionary& base, Index startIndex, Index endIndex)
            : base_(&base)
            , start_(startIndex)
            , end_(endIndex)
        {
        }
        Index startIndex() const { return start_; }
        Index endIndex() const { return end_; }
        Index size() const { return end_ - start_; }
        bool empty() const { return start_ == end_; }
        Element operator[](Index index) const
        {
            check(index >= start_ && index < end_, "slice position out of range");
            return (*base_)[index];
        }
        Iterator begin() const { return Iterator(base_, start_); }
        Iterator end() const { return Iterator(base_, end_); }

    private:
        const OrderedDictionary* base_;
        Index start_;
        Index end_;
    };

    // ---- Construction (every form goes through the pairs form: a repeated key is a
    // precondition failure).

    OrderedDictionary() = default;
    OrderedDictionary(std::initializer_list<Element> elements) { appendAll(elements); }

    template <class Range> static OrderedDictionary fromPairs(const Range& pairs)
    {
        OrderedDictionary result;
        result.appendAll(pairs);
        return result;
    }

    // Each value under the key that `keyOf` reads from it (a function, which may throw, or
    // a pointer to a data member).
    template <class Range, class KeyOf> static OrderedDictionary fromValues(const Range& values, KeyOf keyOf)
    {
        OrderedDictionary result;
        for (const Value& value : values)
            result.appendNew(Element { std::invoke(keyOf, value), value });
        return result;
    }

    // The map's entries sorted by the ordering (which may throw).
    template <class Map> static OrderedDictionary fromUnorderedDictionary(const Map& map, const Ordering& ordering)
    {
        std::vector<Element> elements;
        elements.reserve(map.size());
        for (const auto& [key, value] : map)
            elements.push_back(Element { key, value });
        std::stable_sort(elements.begin(), elements.end(), ordering);
        return fromPairs(elements);
    }

    // ---- Access by key.

    bool containsKey(const Key& key) const { return keysToValues_.contains(key); }

    std::optional<Value> valueForKey(const Key& key) const
    {
        const auto found = keysToValues_.find(key);
        if (found == keysToValues_.end())
            return std::nullopt;
        return found->second;
    }

    // Writing by key: a value goes through updateValue, none removes the key.
    void setValue(std::optional<Value> value, const Key& key)
    {
        if (value)
            updateValue(std::move(*value), key);
        else
            removeValue(key);
    }

    // Modifying in place: the current value (or none) is handed to `modify`, and what it
    // leaves there is written back as by setValue.
    template <class Modify> void modifyValue(const Key& key, Modify modify)
    {
        std::optional<Value> value = valueForKey(key);
        modify(value);
        setValue(std::move(value), key);
    }

    // A present key keeps its position and gets the value; the old value is returned. An
    // absent key is appended.
    std::optional<Value> updateValue(Value value, const Key& key)
    {
        const auto found = keysToValues_.find(key);
        if (found != keysToValues_.end()) {
            std::optional<Value> old = std::move(found->second);
            found->second = std::move(value);
            return old;
        }
        orderedKeys_.push_back(key);
        keysToValues_.emplace(key, std::move(value));
        return std::nullopt;
    }

    std::optional<Value> removeValue(const Key& key)
    {
        const std::optional<Index> index = indexForKey(key);
        if (!index)
            return std::nullopt;
        return removeAtValidIndex(*index).value;
    }

    void removeAll(bool keepCapacity = false)
    {
        if (keepCapacity) {
            orderedKeys_.clear();
            keysToValues_.clear();
        } else {
            std::vector<Key>().swap(orderedKeys_);
            std::unordered_map<Key, Value, Hash>().swap(keysToValues_);
        }
    }

    std::optional<Index> indexForKey(const Key& key) const
    {
        const auto found = std::find(orderedKeys_.begin(), orderedKeys_.end(), key);
        if (found == orderedKeys_.end())
            return std::nullopt;
        return found - orderedKeys_.begin();
    }

    // ---- Access by position.

    Element operator[](Index index) const
    {
        check(isValidIndex(index), "position out of range");
        const Key& key = orderedKeys_[static_cast<size_t>(index)];
        return Element { key, keysToValues_.at(key) };
    }

    Slice slice(Index startIndex, Index endIndex) const
    {
        check(startIndex >= 0 && startIndex <= endIndex && endIndex <= size(), "slice range out of bounds");
        return Slice(*this, startIndex, endIndex);
    }

    std::optional<Element> elementAt(Index index) const
    {
        if (!isValidIndex(index))
            return std::nullopt;
        return (*this)[index];
    }

    bool canInsertKey(const Key& key) const { return !containsKey(key); }
    bool canInsertElement(const Element& element) const { return canInsertKey(element.key); }
    bool canInsertAt(Index index) const { return index >= 0 && index <= size(); }

    void insertAt(Element element, Index index)
    {
        check(canInsertAt(index), "insertAt: position out of range");
        check(canInsertKey(element.key), "insertAt: key already present");
        orderedKeys_.insert(orderedKeys_.begin() + index, element.key);
        keysToValues_.emplace(std::move(element.key), std::move(element.value));
    }

    bool canUpdateAt(const Element& element, Index index) const
    {
        check(isValidIndex(index), "canUpdateAt: position out of range");
        return canInsertKey(element.key) || orderedKeys_[static_cast<size_t>(index)] == element.key;
    }

    // Replaces the element at the position and returns the one it replaced.
    Element updateAt(Element element, Index index)
    {
        check(canUpdateAt(element, index), "updateAt: key present at another position");
        Element old = (*this)[index];
        if (!(old.key == element.key))
            keysToValues_.erase(old.key);
        orderedKeys_[static_cast<size_t>(index)] = element.key;
        keysToValues_.insert_or_assign(std::move(element.key), std::move(element.value));
        return old;
    }

    std::optional<Element> removeAt(Index index)
    {
        if (!isValidIndex(index))
            return std::nullopt;
        return removeAtValidIndex(index);
    }

    std::optional<Element> popFirst() { return empty() ? std::nullopt : std::optional(removeAtValidIndex(0)); }
    std::optional<Element> popLast() { return empty() ? std::nullopt : std::optional(removeAtValidIndex(size() - 1)); }

    Element removeFirst()
    {
        check(!empty(), "removeFirst: dictionary is empty");
        return removeAtValidIndex(0);
    }
    Element removeLast()
    {
        check(!empty(), "removeLast: dictionary is empty");
        return removeAtValidIndex(size() - 1);
    }

    // Moves the key's entry to the new position, counted after its removal; returns the old
    // position, or none when the key is absent.
    std::optional<Index> moveElement(const Key& key, Index newIndex)
    {
        const std::optional<Index> oldIndex = indexForKey(key);
        if (!oldIndex)
            return std::nullopt;
        if (*oldIndex == newIndex)
            return oldIndex;
        check(newIndex >= 0 && newIndex < size(), "moveElement: position out of range");
        Element element = removeAtValidIndex(*oldIndex);
        insertAt(std::move(element), newIndex);
        return oldIndex;
    }

    // Reorders the entries. When the ordering throws, the order is left as it was.
    void sort(const Ordering& ordering)
    {
        std::vector<Element> elements = elementsInOrder();
        std::stable_sort(elements.begin(), elements.end(), ordering);
        std::vector<Key> keys;
        keys.reserve(elements.size());
        for (Element& element : elements)
            keys.push_back(std::move(element.key));
        orderedKeys_ = std::move(keys);
    }

    OrderedDictionary sorted(const Ordering& ordering) const
    {
        OrderedDictionary copy = *this;
        copy.sort(ordering);
        return copy;
    }

    // The keys in order.
    const std::vector<Key>& orderedKeys() const { return orderedKeys_; }
    // A lazy view of the values in order; valid while the dictionary is alive and unchanged.
    auto orderedValues() const
    {
        return orderedKeys_
            | std::views::transform([this](const Key& key) -> const Value& { return keysToValues_.at(key); });
    }

    bool operator==(const OrderedDictionary& other) const requires std::equality_comparable<Value>
    {
        return orderedKeys_ == other.orderedKeys_ && keysToValues_ == other.keysToValues_;
    }

    // ---- Collection.

    Index size() const { return static_cast<Index>(orderedKeys_.size()); }
    bool empty() const { return orderedKeys_.empty(); }
    Index startIndex() const { return 0; }
    Index endIndex() const { return size(); }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

private:
    static void check(bool condition, const char* what)
    {
        if (!condition)
            qFatal("OrderedDictionary: %s", what);
    }

    bool isValidIndex(Index index) const { return index >= 0 && index < size(); }

    void appendNew(Element element)
    {
        check(canInsertKey(element.key), "repeated key while building");
        updateValue(std::move(element.value), element.key);
    }

    template <class Range> void appendAll(const Range& elements)
    {
        for (const auto& element : elements) {
            if constexpr (requires { element.key; })
                appendNew(Element { element.key, element.value });
            else
                appendNew(Element { element.first, element.second });
        }
    }

    Element removeAtValidIndex(Index index)
    {
        Key key = std::move(orderedKeys_[static_cast<size_t>(index)]);
        orderedKeys_.erase(orderedKeys_.begin() + index);
        auto node = keysToValues_.extract(key);
        return Element { std::move(key), std::move(node.mapped()) };
    }

    std::vector<Element> elementsInOrder() const
    {
        std::vector<Element> elements;
        elements.reserve(orderedKeys_.size());
        for (const Key& key : orderedKeys_)
            elements.push_back(Element { key, keysToValues_.at(key) });
        return elements;
    }

    std::vector<Key> orderedKeys_;
    std::unordered_map<Key, Value, Hash> keysToValues_;
};

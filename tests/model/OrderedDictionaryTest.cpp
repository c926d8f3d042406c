/*
 * Tests OrderedDictionary, which keeps each key once, looks values up by key, and also gives every
 * entry a position that indexing, insertion, moves and removals use. The helper contents reads
 * entries back by position into "key=value" text. The helper expectConsistent checks that each
 * key's index agrees with its place in orderedKeys. The tests cover construction, writes by key
 * and by position, moves, sorting, iteration and slices, and equality. A death test checks that
 * broken preconditions end the process with a matching message.
 */
#include "model/OrderedDictionary.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Dictionary = OrderedDictionary<std::string, int>;

// "key=value" of every entry in order, read by position.
std::string contents(const Dictionary& d)
{
    // Joining through QStringList puts single spaces between entries; an empty dictionary gives an
    // empty string.
    QStringList entries;
    for (Dictionary::Index i = 0; i < d.size(); ++i)
        entries.append(QString::fromStdString(d[i].key) + '=' + QString::number(d[i].value));
    return entries.join(' ').toStdString();
}

// Checks the invariant: every key once, and the map holds exactly the ordered keys.
void expectConsistent(const Dictionary& d)
{
    // index counts the keys in orderedKeys; each key's reported index must match that count, and
    // the total must match size(), so a stale index left by a removal or move fails here.
    int index = 0;
    for (const std::string& key : d.orderedKeys()) {
        EXPECT_TRUE(d.containsKey(key)) << key;
        EXPECT_EQ(d.indexForKey(key), index++) << key;
    }
    EXPECT_EQ(index, d.size());
}

// Built fresh on each call, so every test changes only its own a=1 b=2 c=3.
Dictionary abc() { return Dictionary { { "a", 1 }, { "b", 2 }, { "c", 3 } }; }

TEST(OrderedDictionaryTest, ConstructionFormsKeepTheSequenceOrder)
{
    EXPECT_TRUE(Dictionary().empty());
    EXPECT_EQ(contents(abc()), "a=1 b=2 c=3");

    const std::vector<std::pair<std::string, int>> pairs = { { "z", 26 }, { "a", 1 }, { "m", 13 } };
    // The order follows the input sequence, not the keys: z comes before a.
    EXPECT_EQ(contents(Dictionary::fromPairs(pairs)), "z=26 a=1 m=13");

    struct Reading {
        std::string note;
        int cents;
    };
    const std::vector<Reading> readings = { { "A4", 3 }, { "C5", -7 } };
    // fromValues derives each key from its value, here through a pointer to a data member; the
    // whole Reading stays the value.
    const auto byMember = OrderedDictionary<std::string, Reading>::fromValues(readings, &Reading::note);
    EXPECT_EQ(byMember.orderedKeys(), (std::vector<std::string> { "A4", "C5" }));
    EXPECT_EQ(byMember.valueForKey("C5")->cents, -7);
    const auto byFunction
        = OrderedDictionary<int, Reading>::fromValues(readings, [](const Reading& r) { return r.cents; });
    EXPECT_EQ(byFunction.orderedKeys(), (std::vector<int> { 3, -7 }));

    const std::map<std::string, int> unordered = { { "b", 2 }, { "c", 3 }, { "a", 1 } };
    // std::map would visit a, b, c; the comparator orders entries by descending value, giving c,
    // b, a.
    const Dictionary descending = Dictionary::fromUnorderedDictionary(
        unordered, [](const auto& x, const auto& y) { return x.value > y.value; });
    EXPECT_EQ(contents(descending), "c=3 b=2 a=1");
}

TEST(OrderedDictionaryTest, FailuresOfKeyFunctionsAndOrderingsPassOn)
{
    const std::vector<int> values = { 1, 2 };
    // The key function throws on the second value, and the exception reaches the caller.
    EXPECT_THROW((OrderedDictionary<int, int>::fromValues(values,
                     [](int v) -> int {
                         if (v == 2)
                             throw std::runtime_error("no key");
                         return v;
                     })),
        std::runtime_error);
    const std::map<std::string, int> map = { { "a", 1 }, { "b", 2 } };
    EXPECT_THROW(Dictionary::fromUnorderedDictionary(
                     map, [](const auto&, const auto&) -> bool { throw std::runtime_error("no order"); }),
        std::runtime_error);
}

TEST(OrderedDictionaryTest, WritingByKeyKeepsPositionsAndRemovalForgetsThem)
{
    Dictionary d = abc();
    // updateValue returns the value it replaced (2) and leaves b where it was; for a new key it
    // returns nullopt and appends at the end.
    EXPECT_EQ(d.updateValue(20, "b"), 2);
    EXPECT_EQ(contents(d), "a=1 b=20 c=3");
    EXPECT_EQ(d.updateValue(4, "d"), std::nullopt);
    EXPECT_EQ(contents(d), "a=1 b=20 c=3 d=4");

    // Setting nullopt removes the key, and the later entries move up one position.
    d.setValue(std::nullopt, "a");
    EXPECT_EQ(contents(d), "b=20 c=3 d=4");
    EXPECT_FALSE(d.containsKey("a"));
    d.setValue(1, "a"); // added again, now at the end
    EXPECT_EQ(contents(d), "b=20 c=3 d=4 a=1");

    // modifyValue hands the callback an optional: filled for a present key (c goes 3 to 13), empty
    // for an absent key, which is appended once filled (e=5); resetting it removes the entry (b).
    d.modifyValue("c", [](std::optional<int>& v) { *v += 10; });
    d.modifyValue("e", [](std::optional<int>& v) {
        EXPECT_EQ(v, std::nullopt);
        v = 5;
    });
    d.modifyValue("b", [](std::optional<int>& v) { v.reset(); });
    EXPECT_EQ(contents(d), "c=13 d=4 a=1 e=5");

    // The first removal returns the old value; the second finds nothing and returns nullopt.
    EXPECT_EQ(d.removeValue("d"), 4);
    EXPECT_EQ(d.removeValue("d"), std::nullopt);
    EXPECT_EQ(d.valueForKey("zz"), std::nullopt);
    // After d went, the order is c a e, so e sits at index 2.
    EXPECT_EQ(d.indexForKey("e"), 2);
    EXPECT_EQ(d.indexForKey("zz"), std::nullopt);
    expectConsistent(d);

    // Both forms of removeAll, with and without the flag, empty the dictionary and forget its
    // keys.
    d.removeAll(true);
    EXPECT_TRUE(d.empty());
    d.updateValue(1, "x");
    d.removeAll();
    EXPECT_EQ(d.size(), 0);
    EXPECT_FALSE(d.containsKey("x"));
}

TEST(OrderedDictionaryTest, PositionalInsertUpdateAndRemove)
{
    Dictionary d = abc();
    // Insertion positions run from 0 through size inclusive: 3 appends, while 4 and -1 are out of
    // range.
    EXPECT_TRUE(d.canInsertAt(0));
    EXPECT_TRUE(d.canInsertAt(3));
    EXPECT_FALSE(d.canInsertAt(4));
    EXPECT_FALSE(d.canInsertAt(-1));
    // canInsertKey fails for a key already present; canInsertElement accepts an element whose key
    // is new.
    EXPECT_FALSE(d.canInsertKey("a"));
    EXPECT_TRUE(d.canInsertElement({ "q", 0 }));

    // Each insertion shifts later entries: end at 3 appends, start at 0 moves everything up one,
    // then mid at 2 lands between a and b.
    d.insertAt({ "end", 9 }, 3);
    d.insertAt({ "start", 0 }, 0);
    d.insertAt({ "mid", 5 }, 2);
    EXPECT_EQ(contents(d), "start=0 a=1 mid=5 b=2 c=3 end=9");

    // Same key: only the value changes.
    EXPECT_TRUE(d.canUpdateAt({ "mid", 6 }, 2));
    // updateAt returns the element that held the position before.
    EXPECT_EQ(d.updateAt({ "mid", 6 }, 2), (Dictionary::Element { "mid", 5 }));
    // New key: the old one is gone by key.
    EXPECT_EQ(d.updateAt({ "new", 7 }, 2), (Dictionary::Element { "mid", 6 }));
    EXPECT_FALSE(d.containsKey("mid"));
    EXPECT_EQ(contents(d), "start=0 a=1 new=7 b=2 c=3 end=9");
    // A key present elsewhere cannot replace this position.
    EXPECT_FALSE(d.canUpdateAt({ "a", 1 }, 2));

    // elementAt is the checked read: out of range gives nullopt, where operator[] ends the
    // process.
    EXPECT_EQ(d.elementAt(1), (Dictionary::Element { "a", 1 }));
    EXPECT_EQ(d.elementAt(6), std::nullopt);
    EXPECT_EQ(d.elementAt(-1), std::nullopt);
    EXPECT_EQ(d.removeAt(6), std::nullopt);
    EXPECT_EQ(d.removeAt(2), (Dictionary::Element { "new", 7 }));
    // The pop forms return nullopt on an empty dictionary, while removeFirst and removeLast end
    // the process there, as the death test shows.
    EXPECT_EQ(d.popFirst(), (Dictionary::Element { "start", 0 }));
    EXPECT_EQ(d.popLast(), (Dictionary::Element { "end", 9 }));
    EXPECT_EQ(d.removeFirst(), (Dictionary::Element { "a", 1 }));
    EXPECT_EQ(d.removeLast(), (Dictionary::Element { "c", 3 }));
    EXPECT_EQ(contents(d), "b=2");
    expectConsistent(d);

    Dictionary empty;
    EXPECT_EQ(empty.popFirst(), std::nullopt);
    EXPECT_EQ(empty.popLast(), std::nullopt);
}

TEST(OrderedDictionaryTest, MovingCountsTheNewPositionAfterRemoval)
{
    // Each case gives a key, a target position counted after the key is taken out, the index
    // expected back, which is the key's former position or nullopt for an absent key, and the
    // order that results. Example: a goes to 2 in the remaining b c, giving b c a and returning 0.
    const struct {
        const char* key;
        Dictionary::Index to;
        std::optional<Dictionary::Index> result;
        const char* after;
    } cases[] = {
        { "a", 2, 0, "b=2 c=3 a=1" },
        { "c", 0, 2, "c=3 a=1 b=2" },
        { "b", 1, 1, "a=1 b=2 c=3" }, // its own position: nothing changes
        { "b", 0, 1, "b=2 a=1 c=3" },
        { "zz", 0, std::nullopt, "a=1 b=2 c=3" },
    };
    // Each case starts from a fresh a b c.
    for (const auto& c : cases) {
        Dictionary d = abc();
        EXPECT_EQ(d.moveElement(c.key, c.to), c.result) << c.key << "->" << c.to;
        EXPECT_EQ(contents(d), c.after) << c.key << "->" << c.to;
        expectConsistent(d);
    }
}

TEST(OrderedDictionaryTest, SortingRewritesOnlyTheOrder)
{
    Dictionary d { { "x", 3 }, { "y", 1 }, { "z", 2 } };
    // sorted returns a reordered copy and leaves d as it was.
    const Dictionary copy = d.sorted([](const auto& l, const auto& r) { return l.value < r.value; });
    EXPECT_EQ(contents(copy), "y=1 z=2 x=3");
    EXPECT_EQ(contents(d), "x=3 y=1 z=2");

    // A comparator that throws must leave d in its earlier order, as the next check requires.
    EXPECT_THROW(
        d.sort([](const auto&, const auto&) -> bool { throw std::runtime_error("no order"); }), std::runtime_error);
    EXPECT_EQ(contents(d), "x=3 y=1 z=2") << "a failed sort leaves the order as it was";

    // Sorting by key descending gives z, y, x while each value stays with its key.
    d.sort([](const auto& l, const auto& r) { return l.key > r.key; });
    EXPECT_EQ(contents(d), "z=2 y=1 x=3");
    expectConsistent(d);
}

TEST(OrderedDictionaryTest, BehavesAsAnOrderedCollection)
{
    Dictionary d = abc();
    std::string visited;
    // Iteration yields elements with key and value members; the iterators support subtraction and
    // adding an offset.
    for (const auto& [key, value] : d)
        visited += key + std::to_string(value);
    EXPECT_EQ(visited, "a1b2c3");
    EXPECT_EQ(d.end() - d.begin(), 3);
    EXPECT_EQ((*(d.begin() + 2)).key, "c");
    // startIndex is 0 and endIndex equals size, one past the last position.
    EXPECT_EQ(d.startIndex(), 0);
    EXPECT_EQ(d.endIndex(), 3);

    std::vector<int> values;
    for (int v : d.orderedValues())
        values.push_back(v);
    EXPECT_EQ(values, (std::vector<int> { 1, 2, 3 }));

    // A slice keeps the dictionary's positions.
    const auto slice = d.slice(1, 3);
    // slice(1, 3) is half-open and holds positions 1 and 2, still addressed as 1 and 2 rather than
    // 0 and 1.
    EXPECT_EQ(slice.size(), 2);
    EXPECT_EQ(slice[1].key, "b");
    EXPECT_EQ(slice[2].key, "c");
    std::string sliced;
    for (const auto& element : slice)
        sliced += element.key;
    EXPECT_EQ(sliced, "bc");

    // Copies are independent values.
    Dictionary copy = d;
    // A write to the copy leaves d's a at 1.
    copy.updateValue(100, "a");
    EXPECT_EQ(d.valueForKey("a"), 1);
}

TEST(OrderedDictionaryTest, EqualityNeedsTheSameOrder)
{
    // Equality compares entries position by position, so the same entries in another order, a
    // changed value or a missing entry all count as different.
    EXPECT_EQ(abc(), abc());
    EXPECT_NE(abc(), (Dictionary { { "b", 2 }, { "a", 1 }, { "c", 3 } }));
    EXPECT_NE(abc(), (Dictionary { { "a", 1 }, { "b", 2 }, { "c", 4 } }));
    EXPECT_NE(abc(), (Dictionary { { "a", 1 }, { "b", 2 } }));
    EXPECT_EQ(Dictionary(), Dictionary());
}

using OrderedDictionaryDeathTest = ::testing::Test;

TEST_F(OrderedDictionaryDeathTest, BrokenPreconditionsStopTheProcess)
{
    // gtest's threadsafe death-test style re-executes the test binary for each check instead of
    // forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each statement must end the process with output matching the pattern: a repeated key at
    // construction or in fromPairs, inserting a present key or past size, updateAt with a key held
    // elsewhere, indexing past either end, removing from an empty dictionary, moving out of range,
    // and a slice past size.
    EXPECT_DEATH((Dictionary { { "a", 1 }, { "a", 2 } }), "repeated key");
    const std::vector<std::pair<std::string, int>> repeated = { { "k", 1 }, { "k", 1 } };
    EXPECT_DEATH(Dictionary::fromPairs(repeated), "repeated key");
    EXPECT_DEATH(
        {
            Dictionary d = abc();
            d.insertAt({ "b", 0 }, 0);
        },
        "key already present");
    EXPECT_DEATH(
        {
            Dictionary d = abc();
            d.insertAt({ "q", 0 }, 4);
        },
        "position out of range");
    EXPECT_DEATH(
        {
            Dictionary d = abc();
            d.updateAt({ "a", 0 }, 1);
        },
        "present at another position");
    EXPECT_DEATH((void)abc().canUpdateAt({ "q", 0 }, 3), "position out of range");
    EXPECT_DEATH((void)abc()[3], "position out of range");
    EXPECT_DEATH((void)abc()[-1], "position out of range");
    EXPECT_DEATH(Dictionary().removeFirst(), "empty");
    EXPECT_DEATH(Dictionary().removeLast(), "empty");
    EXPECT_DEATH(
        {
            Dictionary d = abc();
            d.moveElement("a", 3);
        },
        "moveElement: position out of range");
    EXPECT_DEATH((void)abc().slice(2, 4), "slice range");
}

} // namespace

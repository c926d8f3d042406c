#pragma once

#include "model/Database.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// A fetch that keeps itself current: it runs again on the main thread after each
// committed write (of any connection to the file) that touches its type, then
// calls the change handler. Results of Session hold the store's live objects
// (SessionStore::results); other types hold copies (DatabaseResults<T>::of).
//
// Results made from keys (the store's) fetch only the matching primary keys when
// they run; the objects are read a page at a time when first asked for, so a
// search that matches thousands of rows costs what the visible rows cost. A row
// deleted between the two reads comes as an invalidated object.
//
// A cheap handle: copies share one set of results. Results made by a SessionStore
// must not outlive it.
template <class T> class DatabaseResults {
public:
    using Element = std::conditional_t<std::is_same_v<T, Session>, std::shared_ptr<Session>, T>;
    using Fetch = std::function<std::vector<Element>()>;
    using FetchKeys = std::function<std::vector<QString>()>;
    // The objects of the given keys, one for each, in the same order.
    using Load = std::function<std::vector<Element>(const std::vector<QString>&)>;
    static constexpr qsizetype pageSize = 64;

    // No results, and none to come.
    DatabaseResults() = default;

    // Runs `fetch` now and again after every committed write of T (for Session also
    // of SessionData, whose fields a Session's sort and filter may read).
    DatabaseResults(const Database& database, Fetch fetch)
        : state_(std::make_shared<State>())
    {
        state_->fetch = std::move(fetch);
        state_->refresh();
        observe(database);
    }

    // Runs `keys` now and again after every committed write of T; loads the objects
    // through `load` when they are first read.
    DatabaseResults(const Database& database, FetchKeys keys, Load load)
        : state_(std::make_shared<State>())
    {
        state_->fetchKeys = std::move(keys);
        state_->load = std::move(load);
        state_->refresh();
        observe(database);
    }

    // Copies of the objects of type T that match `query`, kept current.
    static DatabaseResults of(const Database& database, DatabaseQuery query)
    {
        return DatabaseResults(database, [&database, query] { return database.objects<T>(query); });
    }

    bool isEmpty() const { return size() == 0; }
    qsizetype size() const { return state_ ? qsizetype(state_->elements.size()) : 0; }
    const Element& at(qsizetype index) const
    {
        state_->loadPageOf(size_t(index));
        return state_->elements.at(size_t(index));
    }
    const Element& operator[](qsizetype index) const { return at(index); }
    // Every object (all pages read).
    const std::vector<Element>& elements() const
    {
        if (!state_)
            return empty();
        for (size_t i = 0; i < state_->elements.size(); i += size_t(pageSize))
            state_->loadPageOf(i);
        return state_->elements;
    }
    auto begin() const { return elements().begin(); }
    auto end() const { return elements().end(); }

    // The first position that holds this stored object (for Session: the same live
    // object, which is the same row), or none.
    std::optional<qsizetype> indexOf(const Session* session) const requires std::is_same_v<T, Session>
    {
        if (!state_ || !session || session->isInvalidated())
            return std::nullopt;
        for (size_t i = 0; i < state_->elements.size(); ++i) {
            if (state_->fetchKeys ? state_->keys[i] == session->id : state_->elements[i].get() == session)
                return qsizetype(i);
        }
        return std::nullopt;
    }

    // Called on the main thread after every re-run caused by a write.
    void setChangeHandler(std::function<void()> handler)
    {
        if (state_)
            state_->onChange = std::move(handler);
    }

    // Runs the fetch again now, without calling the change handler.
    void refresh()
    {
        if (state_)
            state_->refresh();
    }

private:
    struct State {
        Fetch fetch;
        FetchKeys fetchKeys;
        Load load;
        std::vector<QString> keys;
        std::vector<Element> elements; // empty elements are not loaded yet
        std::vector<bool> loaded;
        std::function<void()> onChange;
        std::vector<DatabaseObservation> observations;

        void refresh()
        {
            if (fetchKeys) {
                keys = fetchKeys();
                elements.assign(keys.size(), Element {});
                loaded.assign(keys.size(), false);
            } else {
                elements = fetch();
                loaded.assign(elements.size(), true);
            }
        }

        void loadPageOf(size_t index)
        {
            if (index >= loaded.size() || loaded[index])
                return;
            const size_t first = index - index % size_t(pageSize);
            const size_t last = std::min(first + size_t(pageSize), keys.size());
            std::vector<Element> page
                = load(std::vector<QString>(keys.begin() + qsizetype(first), keys.begin() + qsizetype(last)));
            for (size_t i = first; i < last && i - first < page.size(); ++i) {
                elements[i] = std::move(page[i - first]);
                loaded[i] = true;
            }
        }

        void rerun()
        {
            refresh();
            if (onChange) {
                // The handler may drop the last handle to these results.
                const std::function<void()> handler = onChange;
                handler();
            }
        }
    };

    void observe(const Database& database)
    {
        std::weak_ptr<State> weak = state_;
        auto rerun = [weak](const std::vector<DatabaseChange>&) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->rerun();
        };
        state_->observations.push_back(database.observeType<T>(rerun));
        if constexpr (std::is_same_v<T, Session>)
            state_->observations.push_back(database.observeType<SessionData>(rerun));
    }

    static const std::vector<Element>& empty()
    {
        static const std::vector<Element> none;
        return none;
    }

    std::shared_ptr<State> state_;
};

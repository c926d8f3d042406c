#pragma once

#include "model/Database.h"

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
// A cheap handle: copies share one set of results. Results made by a SessionStore
// must not outlive it.
template <class T> class DatabaseResults {
public:
    using Element = std::conditional_t<std::is_same_v<T, Session>, std::shared_ptr<Session>, T>;
    using Fetch = std::function<std::vector<Element>()>;

    // No results, and none to come.
    DatabaseResults() = default;

    // Runs `fetch` now and again after every committed write of T (for Session also
    // of SessionData, whose fields a Session's sort and filter may read).
    DatabaseResults(const Database& database, Fetch fetch)
        : state_(std::make_shared<State>())
    {
        state_->fetch = std::move(fetch);
        state_->elements = state_->fetch();
        std::weak_ptr<State> weak = state_;
        auto rerun = [weak](const std::vector<DatabaseChange>&) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->rerun();
        };
        state_->observations.push_back(database.observeType<T>(rerun));
        if constexpr (std::is_same_v<T, Session>)
            state_->observations.push_back(database.observeType<SessionData>(rerun));
    }

    // Copies of the objects of type T that match `query`, kept current.
    static DatabaseResults of(const Database& database, DatabaseQuery query)
    {
        return DatabaseResults(database, [&database, query] { return database.objects<T>(query); });
    }

    bool isEmpty() const { return size() == 0; }
    qsizetype size() const { return state_ ? qsizetype(state_->elements.size()) : 0; }
    const Element& at(qsizetype index) const { return state_->elements.at(size_t(index)); }
    const Element& operator[](qsizetype index) const { return at(index); }
    const std::vector<Element>& elements() const { return state_ ? state_->elements : empty(); }
    auto begin() const { return elements().begin(); }
    auto end() const { return elements().end(); }

    // The first position that holds this very object (for Session: the same live
    // object, which is the same stored row), or none.
    std::optional<qsizetype> indexOf(const Session* session) const requires std::is_same_v<T, Session>
    {
        const std::vector<Element>& all = elements();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].get() == session)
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
            state_->elements = state_->fetch();
    }

private:
    struct State {
        Fetch fetch;
        std::vector<Element> elements;
        std::function<void()> onChange;
        std::vector<DatabaseObservation> observations;

        void rerun()
        {
            elements = fetch();
            if (onChange) {
                // The handler may drop the last handle to these results.
                const std::function<void()> handler = onChange;
                handler();
            }
        }
    };

    static const std::vector<Element>& empty()
    {
        static const std::vector<Element> none;
        return none;
    }

    std::shared_ptr<State> state_;
};

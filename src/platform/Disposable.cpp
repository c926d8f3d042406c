#include "platform/Disposable.h"

#include "platform/DisposeBag.h"

Disposable::Disposable(std::function<void()> action)
    : state_(std::make_shared<State>(State { std::move(action), false }))
{
}

void Disposable::dispose() const
{
    if (!state_ || state_->disposed)
        return;
    state_->disposed = true;
    // Move the action out first: it may drop the last reference to things it captured.
    std::function<void()> action = std::move(state_->action);
    state_->action = nullptr;
    if (action)
        action();
}

bool Disposable::isDisposed() const { return !state_ || state_->disposed; }

void Disposable::disposed(DisposeBag& bag) const { bag.insert(*this); }

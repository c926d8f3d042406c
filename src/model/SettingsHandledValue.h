#pragma once

#include <functional>
#include <utility>

// A settings member that acts on every assignment: after the new value is in
// place, the change handler runs (storing it and doing its side effects), inside
// the assignment. Reads convert to the plain value.
template <typename T> class SettingsHandledValue {
public:
    using Handler = std::function<void()>;

    SettingsHandledValue(T initial, Handler handler)
        : value_(std::move(initial))
        , handler_(std::move(handler))
    {
    }
    SettingsHandledValue(const SettingsHandledValue&) = delete;

    SettingsHandledValue& operator=(T value)
    {
        value_ = std::move(value);
        if (handler_)
            handler_();
        return *this;
    }

    const T& value() const { return value_; }
    operator const T&() const { return value_; }

private:
    T value_;
    Handler handler_;
};

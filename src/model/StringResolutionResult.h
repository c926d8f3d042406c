/*
 * Records how an intent's text parameter was resolved: a kind, an optional resolved text and a raw
 * reason number. New values come from the static factories, since the full constructor is
 * protected. Only success carries text, and among the factories only unsupportedWithReason sets a
 * reason. Subclasses wrap a finished result by copying it.
 */
#pragma once

#include <QString>
#include <optional>

// How a text parameter of an intent was resolved.
class StringResolutionResult {
public:
    enum class Kind { success, needsValue, notRequired, unsupported };

    static StringResolutionResult success(const QString& resolvedValue)
    {
        return StringResolutionResult(Kind::success, resolvedValue, 0);
    }
    static StringResolutionResult needsValue() { return StringResolutionResult(Kind::needsValue, std::nullopt, 0); }
    static StringResolutionResult notRequired() { return StringResolutionResult(Kind::notRequired, std::nullopt, 0); }
    static StringResolutionResult unsupported() { return StringResolutionResult(Kind::unsupported, std::nullopt, 0); }
    // The reason is passed through unchecked, so unsupportedWithReason(0) cannot be told apart
    // from unsupported().
    static StringResolutionResult unsupportedWithReason(int reason)
    {
        return StringResolutionResult(Kind::unsupported, std::nullopt, reason);
    }

    Kind kind() const { return kind_; }
    const std::optional<QString>& resolvedValue() const { return resolvedValue_; }
    // The raw value of the reason of an unsupported result; 0 when none was given.
    int unsupportedReason() const { return unsupportedReason_; }

protected:
    // Protected so that subclasses can build results while other code uses the factories.
    StringResolutionResult(Kind kind, std::optional<QString> resolvedValue, int unsupportedReason)
        : kind_(kind)
        , resolvedValue_(std::move(resolvedValue))
        , unsupportedReason_(unsupportedReason)
    {
    }

private:
    Kind kind_;
    std::optional<QString> resolvedValue_;
    int unsupportedReason_;
};

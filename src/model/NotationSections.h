#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The groups of the notation picker.
class NotationSections {
public:
    enum Value : int {
        english = 0,
        numbers = 1,
        solfege = 2,
        european = 3,
        indian = 4,
    };

    constexpr NotationSections() = default;
    constexpr NotationSections(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<NotationSections>& allCases();
    static std::optional<NotationSections> fromRawValue(int rawValue);

    int rawValue() const { return value_; }
    // The title shown after "<raw value> - " in the picker.
    const QString& title() const;
    // "0 - English" and so on.
    QString pickerLabel() const;
    // The raw values of the section's notations, in picker order.
    const QStringList& notations() const;

private:
    Value value_ = english;
};

#pragma once

#include <QList>
#include <optional>

// The case of an enumeration type whose raw value equals `raw` exactly, or none.
// Every enumeration of the model lists its cases in allCases() and names them by rawValue().
template <class Case, class Raw> std::optional<Case> caseWithRawValue(const QList<Case>& cases, const Raw& raw)
{
    for (const Case& c : cases) {
        if (c.rawValue() == raw)
            return c;
    }
    return std::nullopt;
}

// The case at a position of allCases(), or none outside it.
template <class Case> std::optional<Case> caseAtPosition(const QList<Case>& cases, qsizetype position)
{
    if (position < 0 || position >= cases.size())
        return std::nullopt;
    return cases.at(position);
}

// The cases of an enumeration whose values run from 0 to count − 1, in declaration order.
template <class Case> QList<Case> enumerateCases(int count)
{
    QList<Case> cases;
    cases.reserve(count);
    for (int i = 0; i < count; ++i)
        cases.append(Case(static_cast<typename Case::Value>(i)));
    return cases;
}

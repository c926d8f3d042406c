#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// A filter and sort order for typed fetches. Field names are checked against the
// stored type's own fields; values are always bound as parameters.
class DatabaseQuery {
public:
    enum class Comparison {
        equal,
        notEqual,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        beginsWith, // case-sensitive prefix
        containsIgnoringCase, // Unicode case folding
        isNull,
        isNotNull,
    };

    struct Condition {
        QString keyPath;
        Comparison comparison = Comparison::equal;
        QVariant value;
    };

    struct SortKey {
        QString keyPath;
        bool ascending = true;
    };

    // Conditions added with where() must all hold; whereAny() adds one group of
    // which at least one must hold.
    DatabaseQuery& where(QString keyPath, Comparison comparison, QVariant value = {});
    DatabaseQuery& where(QString keyPath, QVariant equalTo);
    DatabaseQuery& whereAny(std::vector<Condition> anyOf);
    DatabaseQuery& sorted(QString keyPath, bool ascending = true);

    const std::vector<std::vector<Condition>>& groups() const { return groups_; }
    const std::vector<SortKey>& sortKeys() const { return sortKeys_; }

private:
    std::vector<std::vector<Condition>> groups_;
    std::vector<SortKey> sortKeys_;
};

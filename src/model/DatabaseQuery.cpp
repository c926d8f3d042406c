/*
 * Builds a query. Each where call adds a group of one condition, so all of them must hold.
 * whereAny adds one group of alternatives. Sort keys apply in the order of the sorted calls.
 */
#include "model/DatabaseQuery.h"

DatabaseQuery& DatabaseQuery::where(QString keyPath, Comparison comparison, QVariant value)
{
    groups_.push_back({ Condition { std::move(keyPath), comparison, std::move(value) } });
    return *this;
}

DatabaseQuery& DatabaseQuery::where(QString keyPath, QVariant equalTo)
{
    return where(std::move(keyPath), Comparison::equal, std::move(equalTo));
}

DatabaseQuery& DatabaseQuery::whereAny(std::vector<Condition> anyOf)
{
    // An empty list adds no group, so it places no restriction.
    if (!anyOf.empty())
        groups_.push_back(std::move(anyOf));
    return *this;
}

DatabaseQuery& DatabaseQuery::sorted(QString keyPath, bool ascending)
{
    sortKeys_.push_back({ std::move(keyPath), ascending });
    return *this;
}

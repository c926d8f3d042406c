/*
 * Lists the five sort orders in raw-value order and maps a stored integer back to its case.
 */
#include "model/SessionsSort.h"

#include "model/RawValueLookup.h"

const QList<SessionsSort>& SessionsSort::allCases()
{
    static const QList<SessionsSort> cases = { date, name, size, type, score };
    return cases;
}

std::optional<SessionsSort> SessionsSort::fromRawValue(int rawValue) { return caseWithRawValue(allCases(), rawValue); }

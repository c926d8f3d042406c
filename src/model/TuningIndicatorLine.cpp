/*
 * Turns stored raw integers and JSON values back into indicator line styles by matching them
 * against the list of the three cases.
 */
#include "model/TuningIndicatorLine.h"

#include "model/JsonNumbers.h"
#include "model/RawValueLookup.h"

const QList<TuningIndicatorLine>& TuningIndicatorLine::allCases()
{
    static const QList<TuningIndicatorLine> cases = { connected, disconnected, none };
    return cases;
}

std::optional<TuningIndicatorLine> TuningIndicatorLine::fromRawValue(int rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

std::optional<TuningIndicatorLine> TuningIndicatorLine::fromJson(const QJsonValue& json)
{
    const std::optional<int> raw = jsonInteger(json);
    // When the JSON holds no integer, nullopt is returned without a lookup.
    return raw ? fromRawValue(*raw) : std::nullopt;
}

/*
 * Looks up the two keyboard components by stored integer or by JSON. fromJson first reads an
 * integer with jsonInteger, then matches it against allCases' raw values, so 0 and 1 decode, while
 * any other number, or a value jsonInteger rejects, gives none.
 */
#include "model/TunerComponent.h"

#include "model/JsonNumbers.h"
#include "model/RawValueLookup.h"

const QList<TunerComponent>& TunerComponent::allCases()
{
    static const QList<TunerComponent> cases = { ToneGenerator, Piano };
    return cases;
}

std::optional<TunerComponent> TunerComponent::fromRawValue(int rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

std::optional<TunerComponent> TunerComponent::fromJson(const QJsonValue& json)
{
    const std::optional<int> raw = jsonInteger(json);
    return raw ? fromRawValue(*raw) : std::nullopt;
}

/*
 * Lists the four clefs and decodes one from a raw integer or a JSON whole number; any other value
 * gives no clef.
 */
#include "model/ClefType.h"

#include "model/JsonNumbers.h"
#include "model/RawValueLookup.h"

const QList<ClefType>& ClefType::allCases()
{
    static const QList<ClefType> cases = { Treble, AltoTreble, Bass, GrandStaff };
    return cases;
}

std::optional<ClefType> ClefType::fromRawValue(int rawValue) { return caseWithRawValue(allCases(), rawValue); }

std::optional<ClefType> ClefType::fromJson(const QJsonValue& json)
{
    // A JSON value that is not a whole number gives nullopt before any lookup.
    const std::optional<int> raw = jsonInteger(json);
    return raw ? fromRawValue(*raw) : std::nullopt;
}

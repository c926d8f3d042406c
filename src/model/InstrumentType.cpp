/*
 * Maps the five instrument families to and from their stored text. allCases and the raw-value list
 * follow the enum's order, so rawValue can index the list with the case's value directly.
 * fromRawValue looks the text up among allCases through caseWithRawValue.
 */
#include "model/InstrumentType.h"

#include "model/RawValueLookup.h"

#include <QStringList>

const QList<InstrumentType>& InstrumentType::allCases()
{
    static const QList<InstrumentType> cases = { Other, Woodwind, Brass, Strings, Percussion };
    return cases;
}

std::optional<InstrumentType> InstrumentType::fromRawValue(const QString& rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

const QString& InstrumentType::rawValue() const
{
    static const QStringList values = { QStringLiteral("General"), QStringLiteral("Woodwind"), QStringLiteral("Brass"),
        QStringLiteral("Strings"), QStringLiteral("Percussion") };
    return values.at(value_);
}

std::optional<InstrumentType> InstrumentType::fromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    return fromRawValue(json.toString());
}

/*
 * Converts an Instrument to and from its JSON object. Decoding reads all four fields first and
 * gives none unless each one decodes. The integer goes through jsonInteger, and the two enums go
 * through their own fromJson.
 */
#include "model/Instrument.h"

#include "model/JsonNumbers.h"

QJsonObject Instrument::toJson() const
{
    return QJsonObject {
        { QStringLiteral("name"), name },
        { QStringLiteral("transposition"), transposition },
        { QStringLiteral("type"), type.toJson() },
        { QStringLiteral("clef"), clef.toJson() },
    };
}

std::optional<Instrument> Instrument::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue name = json.value(QStringLiteral("name"));
    // A fractional or out-of-range transposition fails here rather than being truncated, so the
    // whole object is refused.
    const std::optional<int> transposition = jsonInteger(json.value(QStringLiteral("transposition")));
    const std::optional<InstrumentType> type = InstrumentType::fromJson(json.value(QStringLiteral("type")));
    const std::optional<ClefType> clef = ClefType::fromJson(json.value(QStringLiteral("clef")));
    if (!name.isString() || !transposition || !type || !clef)
        return std::nullopt;
    return Instrument { name.toString(), *transposition, *type, *clef };
}

/*
 * Converts a Temperament to and from its stored JSON object and checks offsets for usability.
 * fromJson rejects the whole value on any wrong field type, non-number element or unusable offset,
 * so every decoded temperament passes firstUnusableOffset.
 */
#include "model/Temperament.h"

#include "model/JsonNumbers.h"

#include <QJsonArray>
#include <cmath>

QJsonObject Temperament::toJson() const
{
    QJsonArray offsets;
    for (double offset : offsets_)
        offsets.append(offset);
    return QJsonObject {
        { QStringLiteral("name"), name_ },
        { QStringLiteral("filename"), filename_ },
        { QStringLiteral("custom"), custom_ },
        { QStringLiteral("offsets"), offsets },
    };
}

std::optional<Temperament> Temperament::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue filename = json.value(QStringLiteral("filename"));
    const QJsonValue custom = json.value(QStringLiteral("custom"));
    const QJsonValue offsets = json.value(QStringLiteral("offsets"));
    if (!name.isString() || !filename.isString() || !custom.isBool() || !offsets.isArray())
        return std::nullopt;
    // An empty offsets array is accepted; no count of twelve is enforced here.
    QList<double> values;
    for (const QJsonValue& element : offsets.toArray()) {
        // jsonNumber decides what counts as a number; one bad element, such as a string, discards
        // the whole temperament.
        const std::optional<double> value = jsonNumber(element);
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    // An offset of 150, or a non-finite one, rejects the temperament; exactly ±100 passes, because
    // the test is strictly greater than.
    if (firstUnusableOffset(values))
        return std::nullopt;
    return Temperament(name.toString(), filename.toString(), custom.toBool(), std::move(values));
}

std::optional<qsizetype> Temperament::firstUnusableOffset(const QList<double>& offsets)
{
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        if (!std::isfinite(offsets[i]) || std::fabs(offsets[i]) > maximumOffsetCents)
            return i;
    }
    return std::nullopt;
}

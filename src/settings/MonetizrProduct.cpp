/*
 * Reads and writes one product record in two forms: a JSON text whose keys always come in the
 * declared order, and a QJsonValue object for the JSON coding helpers. Both forms carry the same
 * five keys. Reading rejects the whole record unless every key is present with its type.
 */
#include "settings/MonetizrProduct.h"

#include "platform/JsonCoding.h"

#include <QJsonObject>

namespace {

const QLatin1String nameKey("name");
const QLatin1String tagKey("product_tag");
const QLatin1String activeKey("is_active");
const QLatin1String claimableKey("claimable");
const QLatin1String thumbnailKey("product_thumbnail");

} // namespace

QByteArray MonetizrProduct::encoded() const
{
    // The key-value pairs in the order they are written. QJsonObject keeps its keys sorted, so the
    // text is assembled by hand instead.
    const std::pair<QLatin1String, QJsonValue> members[] = {
        { nameKey, name },
        { tagKey, product_tag },
        { activeKey, is_active },
        { claimableKey, claimable },
        { thumbnailKey, product_thumbnail },
    };
    QByteArray json = "{";
    for (const auto& [key, value] : members) {
        // Once anything follows the opening brace, each later member gets a comma first, as in
        // {"name":"Cap","product_tag":…}.
        if (json.size() > 1)
            json += ',';
        json += *JsonData::encode(QJsonValue(key)) + ':' + *JsonData::encode(value);
    }
    return json + '}';
}

std::optional<MonetizrProduct> MonetizrProduct::decoded(const QByteArray& json)
{
    return JsonData::decode<MonetizrProduct>(json);
}

QJsonValue MonetizrProduct::toJson() const
{
    return QJsonObject { { nameKey, name }, { tagKey, product_tag }, { activeKey, is_active },
        { claimableKey, claimable }, { thumbnailKey, product_thumbnail } };
}

std::optional<MonetizrProduct> MonetizrProduct::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing key yields an undefined value, which fails the type check below just like a
    // wrongly typed one.
    const QJsonValue name = object.value(nameKey);
    const QJsonValue tag = object.value(tagKey);
    const QJsonValue active = object.value(activeKey);
    const QJsonValue claimable = object.value(claimableKey);
    const QJsonValue thumbnail = object.value(thumbnailKey);
    if (!name.isString() || !tag.isString() || !active.isBool() || !claimable.isBool() || !thumbnail.isString())
        return std::nullopt;
    return MonetizrProduct { name.toString(), tag.toString(), active.toBool(), claimable.toBool(),
        thumbnail.toString() };
}

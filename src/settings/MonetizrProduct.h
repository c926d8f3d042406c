#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// One merchandise product as its record gives it. Reading a record needs all five keys with
// values of their types (other keys are ignored); a record that lacks one, or has one of
// another type, does not read at all.
struct MonetizrProduct {
    QString name; // as shown, before the tile cleans it up
    QString product_tag; // decides whether the product is unlocked
    bool is_active = false;
    bool claimable = false;
    QString product_thumbnail; // the picture's address

    // The record as a JSON text with the keys in the order above.
    QByteArray encoded() const;
    static std::optional<MonetizrProduct> decoded(const QByteArray& json);

    // For JsonCoding (a JSON object keeps no order of its own).
    QJsonValue toJson() const;
    static std::optional<MonetizrProduct> fromJson(const QJsonValue& json);

    friend bool operator==(const MonetizrProduct&, const MonetizrProduct&) = default;
};

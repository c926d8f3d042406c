#pragma once

#include "model/Notation.h"
#include "model/Note.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One of the twelve keys a temperament can be laid on; position = pitch class (C = 0).
class MusicalKey {
public:
    // Declaration order is a stored contract (older settings refer to a key by position).
    enum Value : int { C, CSHARP, D, EFLAT, E, F, FSHARP, G, AFLAT, A, BFLAT, B };

    constexpr MusicalKey() = default;
    constexpr MusicalKey(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<MusicalKey>& allCases();
    static std::optional<MusicalKey> fromRawValue(const QString& rawValue);
    static std::optional<MusicalKey> fromPosition(qsizetype position);

    const QString& rawValue() const;
    int position() const { return value_; }

    // The key's name in the current notation, looked up on every call so a change of
    // notation shows at once.
    Note note() const;

    // Encoded as its raw value text.
    QJsonValue toJson() const { return rawValue(); }
    static std::optional<MusicalKey> fromJson(const QJsonValue& json);

    // Where note() reads the current notation. The settings store installs a source
    // returning its notation; until then (or after setting an empty function) it is the
    // default notation, English. Main thread only.
    using NotationSource = std::function<Notation()>;
    static void setCurrentNotationSource(NotationSource source);
    static Notation currentNotation();

private:
    Value value_ = C;
};

template <> struct std::hash<MusicalKey> {
    size_t operator()(MusicalKey k) const noexcept { return std::hash<int>()(k.position()); }
};

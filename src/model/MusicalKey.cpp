/*
 * Maps each of the twelve keys to its stored text and to its note name. rawValue() and note() both
 * index a table by the enum value, so every table must follow C, C♯, D, … B. note() asks the
 * installed notation source on each call and uses English when none is set.
 */
#include "model/MusicalKey.h"

#include "model/RawValueLookup.h"
#include "model/Scale.h"

namespace {

// Empty until setCurrentNotationSource installs one; a single shared slot.
MusicalKey::NotationSource& notationSource()
{
    static MusicalKey::NotationSource source;
    return source;
}

} // namespace

const QList<MusicalKey>& MusicalKey::allCases()
{
    // Listed in enum order, so a key's position is also its index here.
    static const QList<MusicalKey> cases = { C, CSHARP, D, EFLAT, E, F, FSHARP, G, AFLAT, A, BFLAT, B };
    return cases;
}

std::optional<MusicalKey> MusicalKey::fromRawValue(const QString& rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

std::optional<MusicalKey> MusicalKey::fromPosition(qsizetype position) { return caseAtPosition(allCases(), position); }

const QString& MusicalKey::rawValue() const
{
    // Indexed by value_: EFLAT (3) gives "E♭", the text fromRawValue and fromJson match.
    static const QStringList values = {
        QStringLiteral("C"),
        QStringLiteral("C♯"),
        QStringLiteral("D"),
        QStringLiteral("E♭"),
        QStringLiteral("E"),
        QStringLiteral("F"),
        QStringLiteral("F♯"),
        QStringLiteral("G"),
        QStringLiteral("A♭"),
        QStringLiteral("A"),
        QStringLiteral("B♭"),
        QStringLiteral("B"),
    };
    return values.at(value_);
}

// Takes the notation's scale notes at the key's position, so the scale's notes must start at C.
Note MusicalKey::note() const { return currentNotation().scale().notes.at(value_); }

std::optional<MusicalKey> MusicalKey::fromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    return fromRawValue(json.toString());
}

void MusicalKey::setCurrentNotationSource(NotationSource source) { notationSource() = std::move(source); }

Notation MusicalKey::currentNotation()
{
    const NotationSource& source = notationSource();
    // An empty function counts as no source.
    return source ? source() : Notation(Notation::English);
}

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// A temperament: cents from equal temperament for pitch classes C (0) to B (11).
// Built-in ones carry exactly twelve offsets; a custom one carries what its file held.
// `filename` names the source (a built-in's fixed name may hold a "/"): it is never a path.
class Temperament {
public:
    Temperament() = default;
    Temperament(QString name, QString filename, bool custom, QList<double> offsets)
        : name_(std::move(name))
        , filename_(std::move(filename))
        , custom_(custom)
        , offsets_(std::move(offsets))
    {
    }

    const QString& name() const { return name_; }
    const QString& filename() const { return filename_; }
    bool custom() const { return custom_; }
    const QList<double>& offsets() const { return offsets_; }

    // All four fields equal; offsets element by element with equal lengths.
    bool operator==(const Temperament&) const = default;

    // An offset beyond a semitone either way names another note: the tuner would read a
    // 440 Hz tone as some other pitch class entirely.
    static constexpr double maximumOffsetCents = 100.0;
    // The position of the first offset that is not a finite number within
    // ±maximumOffsetCents; none when all are.
    static std::optional<qsizetype> firstUnusableOffset(const QList<double>& offsets);

    // Stored form: {"name", "filename", "custom" (Boolean), "offsets" (array of numbers)}.
    // Decoding needs all four with those types and usable offsets; other keys are ignored.
    QJsonObject toJson() const;
    // Anything but an object gives none.
    static std::optional<Temperament> fromJson(const QJsonValue& value);

private:
    QString name_;
    QString filename_;
    bool custom_ = false;
    QList<double> offsets_; // shared constant data for the built-ins
};

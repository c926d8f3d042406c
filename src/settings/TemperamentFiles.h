#pragma once

#include "model/Temperament.h"
#include "platform/MailComposer.h"

#include <QList>
#include <QString>
#include <optional>

// Custom temperaments, one XML property-list file each ("name" and "offsets") in
// Paths::customTemperaments(). Every operation runs on the main thread, synchronously.
// A file name is always a bare name in that folder: an empty name, ".", ".." and names
// holding a separator are refused before any path is built from them.

// What writing a file gave: the file name used, and the reason when the write failed.
struct TemperamentFileWrite {
    QString fileName;
    QString error; // empty on success
    bool succeeded() const { return error.isEmpty(); }
};

// What reading one file gave.
struct TemperamentFileRead {
    enum class Status {
        Read, // temperament holds it
        Unreadable, // missing, too large, not a property list, or not a dictionary
        Mistyped, // a dictionary without a text "name", or "offsets" not all numbers within ±100 cents
    };
    Status status = Status::Unreadable;
    // Read: the temperament. Mistyped: the name when it is text and the offsets when they
    // are all finite numbers (out of range or not), the rest empty.
    Temperament temperament;
    QString reason; // why it was not read
    bool read() const { return status == Status::Read; }
};

// Writes name and offsets to the existing file name, or to a new one made of the name
// (see temperamentFileNamePart), "_", an upper-case UUID and ".temperament". Atomic: a
// failed write leaves any earlier file as it was. A failure is logged and returned.
TemperamentFileWrite writeTemperamentFile(
    const QString& name, const QList<double>& offsets, const std::optional<QString>& existingFileName = {});

// The one reading of a temperament file, shared by the listing, the editor and the import.
// Files over 64 KiB are refused unread.
TemperamentFileRead readTemperamentFile(const QString& fileName);
// The same reading of a file anywhere (the import reads its working copy before moving it).
TemperamentFileRead readTemperamentFileAt(const QString& path);

// The custom temperaments at the top level of the folder, in the order the file system
// lists them. Only files ending exactly in ".temperament" count. An unreadable file is
// logged ("error reading temperament file") and reported; a mistyped one is left out silently.
QList<Temperament> readCustomTemperaments();

// The 18 built-in temperaments in their order, then readCustomTemperaments(); read afresh each call.
QList<Temperament> temperamentOptions();

// Removes the file, when this instance holds the documents folder (RecordingsAccess). A
// failure is logged ("unable to delete"), reported and returned, in words for the musician.
bool deleteTemperamentFile(const QString& fileName, QString* error = nullptr);

// A mail sharing the temperament's file, or none when mail cannot be sent. The download
// link, when not empty, makes a third paragraph; the file goes along when it can be read.
std::optional<MailComposer> composeTemperamentMail(const Temperament& temperament, const QString& downloadLink);

// Why offsets cannot make a temperament ("offset 3 (D) is 150 cents; every offset must lie
// between -100 and +100 cents"); empty when they can.
QString offsetRangeProblem(const QList<double>& offsets);

// Whether a name can be a file in the folder: not empty, not "." or "..", no separator.
bool isTemperamentFileName(const QString& fileName);
// The name part of a new file name: the name without separators, control characters and
// leading dots, at most 100 characters (and 200 bytes, so the whole name stays under the
// file system's 255); "Temperament" when nothing is left.
QString temperamentFileNamePart(const QString& name);

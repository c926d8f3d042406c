/*
 * Keeps each custom temperament as one property-list file in the custom-temperaments folder, and
 * reads, lists, deletes and mails those files. Every path inside that folder is built by pathOf
 * from a bare file name that isTemperamentFileName has accepted. Writing checks the offsets with
 * offsetRangeProblem, serializes them, claims the documents folder through RecordingsAccess and
 * commits through QSaveFile. Reading caps the size, parses, and sorts the outcome into Read,
 * Mistyped or Unreadable. readCustomTemperaments runs readTemperamentFile on each matching file,
 * and temperamentOptions puts the built-in temperaments ahead of that list.
 */
#include "settings/TemperamentFiles.h"

#include "model/Paths.h"
#include "model/Temperaments.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"
#include "platform/RecordingsAccess.h"
#include "platform/gui/PropertyListReader.h"
#include "platform/gui/PropertyListWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <cmath>

namespace {

const QString extension = QStringLiteral("temperament");
const QString errorContext = QStringLiteral("temperament files");
// The cap readTemperamentFileAt enforces; its error text spells out the same 64 KiB, so the two
// change together.
constexpr qint64 maximumFileSize = 64 * 1024;
// Limits for temperamentFileNamePart: characters are UTF-16 units as QString counts them, bytes
// are those of the UTF-8 form.
constexpr int maximumNamePartCharacters = 100;
constexpr int maximumNamePartBytes = 200;

QString pathOf(const QString& fileName) { return Paths::customTemperaments() + QLatin1Char('/') + fileName; }

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

TemperamentFileRead unreadable(const QString& reason)
{
    TemperamentFileRead result;
    result.status = TemperamentFileRead::Status::Unreadable;
    result.reason = reason;
    return result;
}

// Only numeric variant types count, so an offset stored as a string or a boolean makes the file
// Mistyped even when its text looks like a number.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString offsetRangeProblem(const QList<double>& offsets)
{
    // When firstUnusableOffset reports position 2 for offsets {0, 0, 150}, the message reads
    // "offset 3 (D) is 150 cents; ..."; positions from 12 up get no note name, as the table has
    // twelve entries.
    const std::optional<qsizetype> position = Temperament::firstUnusableOffset(offsets);
    if (!position)
        return {};
    static const char* const notes[]
        = { "C", "C♯/D♭", "D", "D♯/E♭", "E", "F", "F♯/G♭", "G", "G♯/A♭", "A", "A♯/B♭", "B" };
    const QString note = *position < 12 ? QStringLiteral(" (%1)").arg(QString::fromUtf8(notes[*position])) : QString();
    return QStringLiteral("offset %1%2 is %3 cents; every offset must lie between -%4 and +%4 cents")
        .arg(*position + 1)
        .arg(note)
        .arg(offsets[*position])
        .arg(Temperament::maximumOffsetCents);
}

bool isTemperamentFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    // A NUL character is refused as well as both separators, since it would cut the name short at
    // the file system.
    for (QChar c : fileName) {
        if (isSeparator(c) || c.isNull())
            return false;
    }
    return true;
}

QString temperamentFileNamePart(const QString& name)
{
    QString part;
    for (QChar c : name) {
        // Example: "../My/Scale" loses both slashes, giving "..MyScale"; dots are dropped only
        // while nothing has been kept yet, so the result is "MyScale", and a dot later in the name
        // stays.
        if (isSeparator(c) || c.category() == QChar::Other_Control)
            continue;
        if (part.isEmpty() && c == QLatin1Char('.'))
            continue;
        part.append(c);
    }
    // Cutting by characters first keeps the byte loop short: 100 three-byte characters take 300
    // bytes and are chopped one at a time down to 66 (198 bytes).
    if (part.size() > maximumNamePartCharacters)
        part.truncate(maximumNamePartCharacters);
    while (part.toUtf8().size() > maximumNamePartBytes)
        part.chop(1);
    // Never end on half of a surrogate pair.
    if (!part.isEmpty() && part.back().isHighSurrogate())
        part.chop(1);
    return part.isEmpty() ? QStringLiteral("Temperament") : part;
}

TemperamentFileWrite writeTemperamentFile(
    const QString& name, const QList<double>& offsets, const std::optional<QString>& existingFileName)
{
    TemperamentFileWrite result;
    // An existing name is used as is, so an edit overwrites the same file; a new name comes out as
    // "MyScale_" plus the upper-case UUID plus ".temperament", so two temperaments of the same
    // name get distinct files.
    result.fileName = existingFileName ? *existingFileName
                                       : temperamentFileNamePart(name) + QLatin1Char('_')
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;

    // fail stores the reason in result and returns a copy, so every early return carries the
    // chosen file name along with the error.
    auto fail = [&](const QString& reason) {
        result.error = reason;
        qCWarning(lcApp).noquote() << "unable to write temperament file" << result.fileName << ":" << reason;
        return result;
    };
    // An existing name comes from the caller, so it is checked here too before pathOf joins it to
    // the folder.
    if (!isTemperamentFileName(result.fileName))
        return fail(QStringLiteral("\"%1\" is not a file name").arg(result.fileName));
    // Nothing touches the disk until the offsets and the serialization have both passed.
    if (const QString problem = offsetRangeProblem(offsets); !problem.isEmpty())
        return fail(QStringLiteral("The %1.").arg(problem));

    QVariantList offsetValues;
    for (double offset : offsets)
        offsetValues.append(offset);
    QString error;
    const QByteArray document = PropertyListWriter::write(
        QVariantMap { { QStringLiteral("name"), name }, { QStringLiteral("offsets"), offsetValues } }, &error);
    // An empty document is taken as the writer's failure, with its reason left in error.
    if (document.isEmpty())
        return fail(error);

    // The documents folder is written only by the instance that holds it.
    if (QString why; !RecordingsAccess::claim(&why))
        return fail(why);
    QDir().mkpath(Paths::customTemperaments()); // a failure shows in the write below
    QSaveFile file(pathOf(result.fileName));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write cancels the QSaveFile and returns before commit, so the earlier file is never
    // replaced by partial content.
    if (file.write(document) != document.size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    // commit is where the temporary file replaces the target; when it fails the old file is left
    // as it was.
    if (!file.commit())
        return fail(file.errorString());
    return result;
}

TemperamentFileRead readTemperamentFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    // One byte over the limit is enough to know; a named pipe or a huge file is never read whole.
    const QByteArray data = file.read(maximumFileSize + 1);
    if (data.size() > maximumFileSize)
        return unreadable(QStringLiteral("the file is larger than 64 KiB"));

    QString error;
    const QVariant root = PropertyListReader::read(data, &error);
    // An invalid root means parsing failed, and error holds the reader's reason.
    if (!root.isValid())
        return unreadable(error);
    if (root.typeId() != QMetaType::QVariantMap)
        return unreadable(QStringLiteral("the file does not hold a dictionary"));

    const QVariantMap dictionary = root.toMap();
    // A mistyped file still carries the fields that could be read (the editor shows them).
    TemperamentFileRead result;
    QString name;
    QList<double> values;
    // Name and offsets are checked independently, and reason keeps only the first problem found,
    // so a file lacking both reports the missing name.
    const QVariant nameValue = dictionary.value(QStringLiteral("name"));
    if (nameValue.typeId() == QMetaType::QString)
        name = nameValue.toString();
    else
        result.reason = QStringLiteral("the file has no text \"name\"");
    const QVariant offsets = dictionary.value(QStringLiteral("offsets"));
    if (offsets.typeId() != QMetaType::QVariantList) {
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("the file has no list of \"offsets\"");
    } else {
        for (const QVariant& offset : offsets.toList()) {
            // "nan" and "inf" read as reals; they would reach the patch and the tuner's cents.
            if (!isNumber(offset) || !std::isfinite(offset.toDouble())) {
                // One bad offset empties the whole list, so a Mistyped result never carries a
                // partial set of offsets.
                values.clear();
                if (result.reason.isEmpty())
                    result.reason = QStringLiteral("an offset is not a finite number");
                break;
            }
            values.append(offset.toDouble());
        }
        // Kept for the editor, which shows them so the musician can mend the file.
        if (result.reason.isEmpty())
            result.reason = offsetRangeProblem(values);
    }

    // Finite but out-of-range offsets set reason only through offsetRangeProblem, so such a file
    // is Mistyped while values still holds every offset.
    result.status = result.reason.isEmpty() ? TemperamentFileRead::Status::Read : TemperamentFileRead::Status::Mistyped;
    // Built for Read and Mistyped alike; the file name is the last component of path, so a file
    // read elsewhere carries the name it has there.
    result.temperament = Temperament(name, QFileInfo(path).fileName(), true, values);
    return result;
}

TemperamentFileRead readTemperamentFile(const QString& fileName)
{
    if (!isTemperamentFileName(fileName))
        return unreadable(QStringLiteral("\"%1\" is not a file name").arg(fileName));
    return readTemperamentFileAt(pathOf(fileName));
}

QList<Temperament> readCustomTemperaments()
{
    QList<Temperament> temperaments;
    // The top level only: the folder never has sub-folders of ours.
    const QDir folder(Paths::customTemperaments());
    // QDir::Files leaves out folders, Hidden and System let such files be considered too, and
    // NoSort keeps the file system's order.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // An imported file keeps its name, in whatever case its type is written.
        if (entry.suffix().compare(extension, Qt::CaseInsensitive) != 0)
            continue;
        // The bare entry name goes back through readTemperamentFile, so listing and single reads
        // share one validation and one parse.
        const TemperamentFileRead read = readTemperamentFile(entry.fileName());
        switch (read.status) {
        case TemperamentFileRead::Status::Read:
            temperaments.append(read.temperament);
            break;
        case TemperamentFileRead::Status::Unreadable:
            qCWarning(lcApp).noquote() << "error reading temperament file" << entry.fileName() << ":" << read.reason;
            ErrorReporter::recordError(errorContext, entry.fileName() + QStringLiteral(": ") + read.reason);
            break;
        // Mistyped files are neither listed nor logged nor reported.
        case TemperamentFileRead::Status::Mistyped:
            break;
        }
    }
    return temperaments;
}

QList<Temperament> temperamentOptions()
{
    QList<Temperament> options;
    // Built-in options come first, in allCases order; the custom ones follow, reread from the
    // folder on every call.
    for (const Temperaments& builtIn : Temperaments::allCases())
        options.append(builtIn.temperament());
    options.append(readCustomTemperaments());
    return options;
}

bool deleteTemperamentFile(const QString& fileName, QString* error)
{
    QString reason;
    // Each failure path only sets reason, so logging, reporting and the error output happen once
    // below; an empty reason means the file was removed.
    if (!isTemperamentFileName(fileName)) {
        reason = QStringLiteral("\"%1\" is not a file name").arg(fileName);
    } else if (QString why; !RecordingsAccess::claim(&why)) {
        // The documents folder is changed only by the instance that holds it.
        reason = why;
    } else {
        QFile file(pathOf(fileName));
        // QFile::remove also fails for a file that is already gone, so that case is logged,
        // reported and returned like any other failure.
        if (!file.remove())
            reason = file.errorString();
    }
    if (reason.isEmpty())
        return true;
    qCWarning(lcApp).noquote() << "unable to delete" << fileName << ":" << reason;
    ErrorReporter::recordError(errorContext, QStringLiteral("unable to delete %1: %2").arg(fileName, reason));
    if (error)
        *error = reason;
    return false;
}

std::optional<MailComposer> composeTemperamentMail(const Temperament& temperament, const QString& downloadLink)
{
    if (!MailComposer::canSendMail())
        return std::nullopt;
    MailComposer mail;
    mail.setSubject(QStringLiteral("Veltoro Temperament File"));
    QStringList paragraphs {
        QStringLiteral("Hi, here's the Veltoro temperament file."),
        QStringLiteral("Save the attached file and open it with Veltoro to import this temperament."),
    };
    if (!downloadLink.isEmpty())
        paragraphs.append(QStringLiteral("Don't have Veltoro? You can download it here: %1.").arg(downloadLink));
    mail.setMessageBody(paragraphs.join(QStringLiteral("\n\n")));
    // The name is checked before pathOf; the attachment is added only when the file opens for
    // reading, the QFile closing as the if ends, and the mail is returned either way.
    if (isTemperamentFileName(temperament.filename())) {
        const QString path = pathOf(temperament.filename());
        if (QFile file(path); file.open(QIODevice::ReadOnly))
            mail.addAttachment(QFileInfo(path).absoluteFilePath());
    }
    return mail;
}

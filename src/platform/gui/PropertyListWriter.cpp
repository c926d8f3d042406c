/*
 * Turns a QVariant tree into XML property-list bytes. write() sets up a QXmlStreamWriter on a byte
 * array, writes the declaration, DOCTYPE and <plist version="1.0"> root, then hands the root value
 * to writeValue. writeValue recurses through maps and lists, picking an element per type and using
 * realText for doubles. The first value with no matching type stops the walk, and write then
 * returns an empty array in place of a partial document.
 */
#include "platform/gui/PropertyListWriter.h"

#include <QLocale>
#include <QXmlStreamWriter>
#include <cmath>

namespace {

// Non-finite values and zeros get fixed spellings; every other value gets the shortest 'g' form
// that reads back to the same double, e.g. 0.1 gives "0.1" and 1.0/3 gives "0.3333333333333333".
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Both zeros compare equal to 0, so signbit tells them apart and -0.0 is written as "-0".
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// False with *error set at the first value of a type property lists cannot hold.
bool writeValue(QXmlStreamWriter& xml, const QVariant& value, QString* error)
{
    // Dispatch is on the exact stored type, so any type without a case (a null QVariant included)
    // falls to default.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Each entry is a key element followed at once by its value element; a QVariantMap
            // iterates in ascending key order.
            xml.writeTextElement(QStringLiteral("key"), it.key());
            // A failure returns with dict still open; write() discards the whole buffer, so the
            // unclosed element never reaches a caller.
            if (!writeValue(xml, it.value(), error))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QVariantList:
    // toList() turns a QStringList into QString variants, so each entry becomes a string element.
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant& element : value.toList()) {
            if (!writeValue(xml, element, error))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        xml.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    case QMetaType::UInt:
    // Unsigned values go through toULongLong so values above the signed range keep their digits,
    // e.g. 18446744073709551615.
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return true;
    case QMetaType::Bool:
        // The boolean is carried by the tag name of an empty element, e.g. <true/>.
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    default:
        if (error)
            *error = QStringLiteral("a property list cannot hold a value of type %1")
                         .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "none"));
        return false;
    }
}

} // namespace

QByteArray PropertyListWriter::write(const QVariant& root, QString* error)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // one tab, as property lists are usually indented
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // writeValue has already set *error; returning {} means no caller can save a truncated
    // document.
    if (!writeValue(xml, root, error))
        return {};
    xml.writeEndElement();
    // writeEndDocument closes any elements still open; on this path only plist is.
    xml.writeEndDocument();
    return document;
}

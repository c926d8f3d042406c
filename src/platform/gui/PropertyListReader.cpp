#include "platform/gui/PropertyListReader.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Walks the whole document once before anything is built from it: refuses entity
// declarations (an expansion bomb is refused before anything expands), references to
// entities other than the predefined five (which the reader would otherwise hand through
// as text) and nesting deeper than the limit. Returns the reason, or an empty text.
QString screen(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(u"<!ENTITY"))
                return QStringLiteral("line %1: entity declarations are not accepted").arg(xml.lineNumber());
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("line %1: entity \"%2\" is not accepted").arg(xml.lineNumber()).arg(xml.name());
        case QXmlStreamReader::StartElement:
            // Around the deepest values: <plist>, the dicts and arrays, then a leaf element.
            if (++depth > PropertyListReader::maximumDepth + 2)
                return QStringLiteral("line %1: nested deeper than %2 levels")
                    .arg(xml.lineNumber())
                    .arg(PropertyListReader::maximumDepth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return {};
}

// Reads the value whose start element the reader is on; leaves the reader on its end element.
// depth counts the dicts and arrays around it.
QVariant readValue(QXmlStreamReader& xml, int depth)
{
    const QStringView name = xml.name();
    if ((name == u"dict" || name == u"array") && depth >= PropertyListReader::maximumDepth) {
        xml.raiseError(QStringLiteral("nested deeper than %1 levels").arg(PropertyListReader::maximumDepth));
        return {};
    }
    if (name == u"dict") {
        QVariantMap map;
        QString key;
        bool haveKey = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"key") {
                key = xml.readElementText();
                haveKey = true;
                continue;
            }
            if (!haveKey) {
                xml.raiseError(QStringLiteral("value without key in dict"));
                return {};
            }
            const QVariant value = readValue(xml, depth + 1);
            if (xml.hasError())
                return {};
            map.insert(key, value);
            haveKey = false;
        }
        if (haveKey && !xml.hasError())
            xml.raiseError(QStringLiteral("key \"%1\" without value").arg(key));
        return map;
    }
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement()) {
            list.append(readValue(xml, depth + 1));
            if (xml.hasError())
                return {};
        }
        return list;
    }
    if (name == u"string")
        return xml.readElementText();
    if (name == u"integer") {
        bool ok = false;
        const qlonglong value = xml.readElementText().trimmed().toLongLong(&ok);
        if (!ok)
            xml.raiseError(QStringLiteral("bad integer"));
        return value;
    }
    if (name == u"real") {
        bool ok = false;
        const double value = xml.readElementText().trimmed().toDouble(&ok);
        if (!ok)
            xml.raiseError(QStringLiteral("bad real"));
        return value;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        xml.skipCurrentElement();
        return value;
    }
    if (name == u"date")
        return QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
    if (name == u"data")
        return QByteArray::fromBase64(xml.readElementText().toLatin1());
    xml.raiseError(QStringLiteral("unknown element <%1>").arg(name));
    return {};
}

} // namespace

QVariant PropertyListReader::read(const QByteArray& data, QString* error)
{
    // Nothing here writes the binary form; it is refused like any unreadable file.
    if (data.startsWith("bplist")) {
        if (error)
            *error = QStringLiteral("binary property lists are not read");
        return {};
    }
    if (const QString refused = screen(data); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return {};
    }
    QXmlStreamReader xml(data);
    QVariant root;
    if (xml.readNextStartElement()) {
        if (xml.name() != u"plist") {
            xml.raiseError(QStringLiteral("root element is not <plist>"));
        } else if (xml.readNextStartElement()) {
            root = readValue(xml, 0);
        } else if (!xml.hasError()) {
            xml.raiseError(QStringLiteral("empty plist"));
        }
    } else if (!xml.hasError()) {
        xml.raiseError(QStringLiteral("no root element"));
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return {};
    }
    return root;
}

QVariant PropertyListReader::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    return read(file.readAll(), error);
}

/*
 * Builds the element tree in one pass of QXmlStreamReader, keeping a stack of pointers to the open
 * elements. An error raised here or by the reader makes atEnd() true, which ends the loop, and is
 * reported with its line and column.
 */
#include "platform/XmlReader.h"

#include <QXmlStreamReader>

XmlReader::Result XmlReader::parse(const QString& text)
{
    Result result;
    QXmlStreamReader reader(text);
    // The chain of open elements, from the synthetic document element down.
    std::vector<XmlElement*> open { &result.document };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("document type declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement: {
            // `open` holds the synthetic document element as well.
            if (open.size() > std::size_t(maxDepth)) {
                reader.raiseError(QStringLiteral("elements are nested deeper than %1 levels").arg(maxDepth));
                break;
            }
            XmlElement* parent = open.back();
            parent->children.push_back(XmlElement { reader.name().toString(), {}, {}, true });
            // Only the innermost open element gains children, and no stacked pointer points into
            // its vector, so growing that vector leaves no stacked pointer stale.
            open.push_back(&parent->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Every character run directly inside the element is appended, including whitespace
            // between its children; text outside the top-level elements is dropped.
            if (open.size() > 1)
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        for (std::size_t i = 1; i < open.size(); ++i)
            open[i]->complete = false;
        result.wellFormed = false;
        result.error = QStringLiteral("line %1, column %2: %3")
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())
                           .arg(reader.errorString());
    }
    return result;
}

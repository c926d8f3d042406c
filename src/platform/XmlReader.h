#pragma once

#include "platform/XmlElement.h"

#include <QString>

// Parses an XML text into a tree of XmlElement, as data only: a document type
// declaration stops the parse (so no DTD, internal or external entity is ever
// expanded or fetched), and processing instructions are ignored. A text that is
// not well formed keeps every element read before the fault; the ones still open
// at the fault are marked incomplete.
class XmlReader {
public:
    struct Result {
        // A synthetic element holding the text's top-level elements.
        XmlElement document;
        bool wellFormed = true;
        QString error;
    };

    static Result parse(const QString& text);
};

#pragma once

#include "platform/XmlElement.h"

#include <QString>

// Parses an XML text into a tree of XmlElement, as data only: a document type
// declaration stops the parse (so no DTD, internal or external entity is ever
// expanded or fetched), and processing instructions are ignored. A text that is
// not well formed keeps every element read before the fault; the ones still open
// at the fault are marked incomplete. Elements nested deeper than maxDepth make the
// text not well formed at the first one too deep.
class XmlReader {
public:
    // Far above what any file read here needs (the older settings file nests three
    // deep once wrapped, temperament and theme property lists four or five), and low
    // enough that copying or destroying the element tree, which recurse, use little stack.
    static constexpr int maxDepth = 256;

    struct Result {
        // A synthetic element holding the text's top-level elements.
        XmlElement document;
        bool wellFormed = true;
        QString error;
    };

    static Result parse(const QString& text);
};

/*
 * Looks up child elements by name without regard to case; descendant() walks a path of names
 * through child(), taking the first match at each step.
 */
#include "platform/XmlElement.h"

const XmlElement* XmlElement::child(const QString& childName) const
{
    for (const XmlElement& element : children) {
        if (element.name.compare(childName, Qt::CaseInsensitive) == 0)
            return &element;
    }
    return nullptr;
}

const XmlElement* XmlElement::descendant(const QStringList& path) const
{
    // An empty path returns this element itself.
    const XmlElement* element = this;
    for (const QString& name : path) {
        element = element->child(name);
        if (!element)
            return nullptr;
    }
    return element;
}

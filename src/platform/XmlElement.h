#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One element of a parsed XML text: its name, the text directly inside it and
// its child elements in document order.
class XmlElement {
public:
    QString name;
    QString text;
    std::vector<XmlElement> children;
    // False for an element whose end tag never came (the text broke off inside it).
    bool complete = true;

    // The first child whose name matches without regard to letter case, or null.
    const XmlElement* child(const QString& childName) const;
    // Follows child() through each name in turn; null when any step is missing.
    const XmlElement* descendant(const QStringList& path) const;
};

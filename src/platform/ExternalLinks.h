#pragma once

#include <QString>

class UserDefaults;

// Addresses the application links to, kept as text settings under keys beginning "links."
// in the user defaults. All are empty unless set; nothing in the interface edits them, and
// a feature whose address is empty offers nothing.
class ExternalLinks {
public:
    // The store's write-review address, offered by the rating prompt.
    static inline const QString writeReviewKey = QStringLiteral("links.writeReview");

    explicit ExternalLinks(UserDefaults& defaults)
        : defaults_(defaults)
    {
    }

    QString writeReview() const { return text(writeReviewKey); }
    QString text(const QString& key) const;

private:
    UserDefaults& defaults_;
};

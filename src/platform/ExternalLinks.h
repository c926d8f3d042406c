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
    // The store's lookup service for the current version's rating count (with the
    // application's identifier in its query).
    static inline const QString ratingLookupKey = QStringLiteral("links.ratingLookup");
    // The maker's page of applications in the store.
    static inline const QString developerPageKey = QStringLiteral("links.developerPage");
    static inline const QString userGuideKey = QStringLiteral("links.userGuide");
    // The mailbox the feedback form writes to, and the one supporters write to.
    static inline const QString supportMailboxKey = QStringLiteral("links.supportMailbox");
    static inline const QString supporterMailboxKey = QStringLiteral("links.supporterMailbox");
    // The address the tell-a-friend sheet shares.
    static inline const QString shareLinkKey = QStringLiteral("links.shareLink");
    static inline const QString instagramKey = QStringLiteral("links.instagram");
    static inline const QString facebookKey = QStringLiteral("links.facebook");
    static inline const QString twitterKey = QStringLiteral("links.twitter");

    explicit ExternalLinks(UserDefaults& defaults)
        : defaults_(defaults)
    {
    }

    QString writeReview() const { return text(writeReviewKey); }
    QString ratingLookup() const { return text(ratingLookupKey); }
    QString developerPage() const { return text(developerPageKey); }
    QString userGuide() const { return text(userGuideKey); }
    QString supportMailbox() const { return text(supportMailboxKey); }
    QString supporterMailbox() const { return text(supporterMailboxKey); }
    QString shareLink() const { return text(shareLinkKey); }
    QString instagram() const { return text(instagramKey); }
    QString facebook() const { return text(facebookKey); }
    QString twitter() const { return text(twitterKey); }
    QString text(const QString& key) const;

private:
    UserDefaults& defaults_;
};

#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

// One icon of the icon grid: its name (also what identifies it: two icons with the same name
// are the same icon), its picture and whether it can be chosen yet. Fixed once made.
class SocialProvider {
public:
    SocialProvider(const QString& name, const QPixmap& icon, bool isUnlocked);

    const QString& name() const { return name_; }
    const QPixmap& icon() const { return icon_; }
    bool isUnlocked() const { return isUnlocked_; }

    friend bool operator==(const SocialProvider& first, const SocialProvider& second)
    {
        return first.name_ == second.name_;
    }

private:
    QString name_;
    QPixmap icon_;
    bool isUnlocked_;
};

// One titled group of the icon grid, with an optional note shown under it. An empty name
// shows no title; a missing or empty note shows none.
struct SocialProviders {
    QString name;
    QList<SocialProvider> icons;
    std::optional<QString> sectionInfo;
};

#include "model/Paths.h"

#include <QStandardPaths>
#include <mutex>
#include <optional>

namespace {

struct Roots {
    QString documents;
    QString library;
};

Roots standardRoots()
{
    return Roots {
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Veltoro",
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
    };
}

std::mutex rootsMutex;
// Read on first use (from the environment of that moment) and kept until reset.
std::optional<Roots> cachedRoots;

Roots roots()
{
    std::lock_guard lock(rootsMutex);
    if (!cachedRoots)
        cachedRoots = standardRoots();
    return *cachedRoots;
}

}

QString Paths::documents() { return roots().documents; }
QString Paths::library() { return roots().library; }
QString Paths::applicationSupport() { return roots().library; }

QString Paths::sessions() { return documents() + "/Sessions"; }
QString Paths::importedSessions() { return documents() + "/Sessions/Imported"; }
QString Paths::customTemperaments() { return documents() + "/Custom Temperaments"; }
QString Paths::legacyRecordings() { return documents() + "/recordings"; }

void Paths::setRootsForTesting(const QString& documents, const QString& library)
{
    std::lock_guard lock(rootsMutex);
    if (documents.isEmpty())
        cachedRoots.reset();
    else
        cachedRoots = Roots { documents, library };
}

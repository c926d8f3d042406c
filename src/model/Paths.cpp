#include "model/Paths.h"

#include <QStandardPaths>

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

Roots& roots()
{
    // Built once, on first use.
    static Roots instance = standardRoots();
    return instance;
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
    roots() = documents.isEmpty() ? standardRoots() : Roots { documents, library };
}

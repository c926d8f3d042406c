#pragma once

#include <QString>

class Settings;
class XmlElement;

// Carries the settings file of an older generation into the settings store.
// The file is only ever read as data: values are converted strictly, indexes
// are checked against their tables, and nothing in it names a path or a command.
class SettingsLegacyImport {
public:
    explicit SettingsLegacyImport(Settings& settings);

    // Imports the file at the path when it exists, then deletes it once the imported
    // values are written to the store's file (kept when they could not be). A file that
    // cannot be read as UTF-8 text changes nothing, is reported and is set aside
    // (renamed with ".unreadable") so it is neither lost nor reported again.
    void importFile(const QString& path);

    // Applies every value found under root / section / element of a parsed file.
    void apply(const XmlElement& root);

private:
    Settings& settings_;
};

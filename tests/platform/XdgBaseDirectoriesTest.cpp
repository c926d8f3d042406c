// A relative path in an XDG base-directory variable is invalid and ignored, as the rules
// say: every folder Veltoro reads from one falls back as if it were not set, and no relative
// folder (a relative socket for the single-instance lock, say) is ever used.
#include "platform/XdgBaseDirectories.h"

#include "model/Paths.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Keeps the environment and the folders read from it as they were, and makes a relative
// folder of each name exist in the working folder (with the runtime folder's mode), so
// that a reader taking the value as given finds it there.
class XdgBaseDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char* name : names)
            saved[name] = qgetenv(name);
        savedHome = qgetenv("HOME");
        savedFolder = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(home.path()));
        QDir::setCurrent(home.path());
        ASSERT_TRUE(QDir().mkpath("relative"));
        QFile::setPermissions("relative", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Paths::setRootsForTesting({}, {});
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        qputenv("HOME", savedHome);
        QDir::setCurrent(savedFolder);
        Paths::setRootsForTesting({}, {});
    }

    static constexpr const char* names[] = { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
        "XDG_DATA_DIRS", "XDG_CONFIG_DIRS" };
    QTemporaryDir home;
    std::map<const char*, QByteArray> saved;
    QByteArray savedHome;
    QString savedFolder;
};

} // namespace

TEST_F(XdgBaseDirectoriesTest, ARelativeFolderInAnyVariableIsIgnored)
{
    using Read = std::function<QStringList()>;
    auto location = [](QStandardPaths::StandardLocation kind) {
        return [kind] { return QStringList { QStandardPaths::writableLocation(kind) }; };
    };
    const struct {
        const char* variable;
        const char* value;
        // What reads it: every folder it gives must be absolute.
        Read read;
        // What the variable holds afterwards (null: unset).
        const char* left;
    } cases[] = {
        { "XDG_DATA_HOME", "relative", [] { return QStringList { Paths::library() }; }, nullptr },
        { "XDG_CONFIG_HOME", "relative", location(QStandardPaths::AppConfigLocation), nullptr },
        { "XDG_CACHE_HOME", "relative", location(QStandardPaths::CacheLocation), nullptr },
        { "XDG_RUNTIME_DIR", "relative",
            [] {
                return QStringList { SingleInstance::defaultFolder(), Paths::temporary() };
            },
            nullptr },
        { "XDG_RUNTIME_DIR", "./relative", [] { return QStringList { SingleInstance::defaultName() }; }, nullptr },
        { "XDG_DATA_DIRS", "relative:/usr/share",
            [] { return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation); }, "/usr/share" },
        { "XDG_CONFIG_DIRS", "relative",
            [] { return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation); }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        qputenv(c.variable, c.value);
        Paths::setRootsForTesting({}, {});
        EXPECT_TRUE(XdgBaseDirectories::folder(c.variable).isEmpty());
        XdgBaseDirectories::ignoreRelativeFolders();
        EXPECT_EQ(qgetenv(c.variable), QByteArray(c.left)) << "what is left of it";
        for (const QString& folder : c.read()) {
            EXPECT_FALSE(folder.isEmpty());
            EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
        }
        qunsetenv(c.variable);
    }
    // An absolute folder stays as it is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    XdgBaseDirectories::ignoreRelativeFolders();
    EXPECT_EQ(XdgBaseDirectories::folder("XDG_RUNTIME_DIR"), home.path());
    EXPECT_EQ(SingleInstance::defaultFolder(), home.path());
}

// The documents folder of "user-dirs.dirs" follows the same rule.
TEST_F(XdgBaseDirectoriesTest, ARelativeDocumentsFolderIsIgnored)
{
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    QFile userDirs(home.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOCUMENTS_DIR=\"relative\"\n");
    userDirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    Paths::setRootsForTesting({}, {});
    EXPECT_EQ(Paths::documents(), home.filePath("Documents/Veltoro"));
}

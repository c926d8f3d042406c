// Whether a row lies inside a folder on disk, compared by path components.
#include "model/Paths.h"
#include "model/Session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a row from a name set through setFilename, a parent path relative to the root, and
// whether it is a folder.
Session row(const QString& filename, const QString& path, bool directory)
{
    Session session;
    session.setFilename(filename);
    session.isDirectory = directory;
    session.path = path;
    return session;
}

}

TEST(SessionInsideTest, DirectAndRecursiveByComponents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // isInside is checked against roots inside the temporary directory; the roots are cleared
    // again at the end.
    Paths::setRootsForTesting(dir.path() + "/Documents", dir.path() + "/Library");

    const Session scales = row("Scales", "", true);
    const Session etudes = row("Etudes", "Scales", true);
    const Session refused = row("..", "", true);
    // top has no filename and no path and stands for the top folder above every row.
    Session top;
    top.name = "Sessions";

    struct Case {
        const char* label;
        Session session;
        const Session* folder;
        bool direct;
        bool recursive;
    };
    // Each case gives the answers for direct containment, where the parent is exactly the folder,
    // and recursive containment, where the folder is any ancestor. Paths compare by components, so
    // Scales 2 is not under Scales. A folder is not inside itself or its child, and a row named ..
    // neither lies inside a folder nor holds any row.
    const Case cases[] = {
        { "recording directly in the folder", row("a.m4a", "Scales", false), &scales, true, true },
        { "recording one folder deeper", row("b.m4a", "Scales/Etudes", false), &scales, false, true },
        { "recording in the deeper folder itself", row("b.m4a", "Scales/Etudes", false), &etudes, true, true },
        { "sibling whose name extends the folder's", row("c.m4a", "Scales 2", false), &scales, false, false },
        { "the sibling folder itself", row("Scales 2", "", true), &scales, false, false },
        { "the folder itself", scales, &scales, false, false },
        { "a folder directly in the top", scales, &top, true, true },
        { "a recording deep below the top", row("b.m4a", "Scales/Etudes", false), &top, false, true },
        { "the top is inside nothing", top, &scales, false, false },
        { "a parent is not inside its child", scales, &etudes, false, false },
        { "a refused path is inside nothing", refused, &top, false, false },
        { "nothing is inside a refused folder", row("a.m4a", "", false), &refused, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row that passes the direct check in the table also passes the recursive one.
        EXPECT_EQ(c.session.isInside(*c.folder, false), c.direct);
        EXPECT_EQ(c.session.isInside(*c.folder, true), c.recursive);
    }
    Paths::setRootsForTesting({}, {});
}

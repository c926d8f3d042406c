#pragma once

#include <QString>
#include <QStringList>

// Runs the current test again in a process of its own, so that what it does to the
// process (a mount namespace, an audio library that cannot be restarted) stays there.
// The child runs only this test, with VELTORO_TEST_CHILD=1 in its environment; the test
// does its work when isTestChild() and otherwise checks the child's outcome.
namespace childtest {

struct Outcome {
    // The child's test ran (it printed that it started).
    bool ran = false;
    int exitCode = -1;
    QString output;
};

bool isTestChild();
// Runs the test program under `prefix` (a command such as unshare and its options, or
// nothing), within the time given.
Outcome runCurrentTest(const QStringList& prefix, int timeoutMs);
// Printed by a child when its test body begins.
void announceStart();
// The usual shape of such a test. In the child: announces the start and returns true, and
// the test goes on. In the parent: runs the current test in a child within the time given,
// checks that it passed and returns false, and the test ends there.
bool runsHere(int timeoutMs);
// For a test that mounts small disks: runs it again in a mount namespace of its own (in a
// user namespace as well when not root) and checks that it passed; the test is skipped
// where no such namespace can be made.
void runCurrentTestInMountNamespace(int timeoutMs);

} // namespace childtest

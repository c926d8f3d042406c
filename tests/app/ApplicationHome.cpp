#include "ApplicationHome.h"

#include "model/SettingsKey.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <unistd.h>

bool ApplicationHome::prepare()
{
    if (!folder.isValid())
        return false;
    const QString runtime = filePath("runtime");
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    environment.insert("HOME", path());
    environment.insert("XDG_CONFIG_HOME", filePath(".config"));
    environment.insert("XDG_DATA_HOME", filePath(".local/share"));
    environment.insert("XDG_CACHE_HOME", filePath(".cache"));
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "veltoro.*=true");
    environment.insert("QT_MESSAGE_PATTERN", "%{category}: %{message}");
    // A desktop with a sound output, whatever the machine under the tests has: ALSA's
    // default plays into nothing at the card's pace. Without one, every start would tell
    // "No Sound Output", and that alert would hold back the one a test waits for. A test
    // of another desktop writes its own file over this one.
    QFile alsa(filePath("asound.conf"));
    if (!alsa.open(QIODevice::WriteOnly)
        || alsa.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n") < 0 || !alsa.flush())
        return false;
    alsa.close();
    environment.insert("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + alsa.fileName());
    // Past onboarding: requests are acted on as soon as the tabs show.
    UserDefaults defaults(filePath(".config/Veltoro/Veltoro/defaults.json"));
    defaults.setBool(SettingsKey::bHasBeenOnboarded, true);
    return defaults.synchronize();
}

bool ApplicationHome::start(QProcess& process, const QStringList& arguments, const QString& program) const
{
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForStarted(60000);
}

bool waitForLog(QProcess& process, QString& log, const QString& text, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            log += QString::fromLocal8Bit(process.readAll());
            return log.contains(text);
        },
        timeoutMs);
}

bool ApplicationHome::giveToOrdinaryUser() const
{
    return ::geteuid() != 0 || QProcess::execute("chown", { "-R", "65534:65534", path() }) == 0;
}

bool ApplicationHome::startAsOrdinaryUser(QProcess& process, const QStringList& arguments) const
{
    if (::geteuid() != 0)
        return start(process, arguments);
    return start(process,
        QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--", VELTORO_EXECUTABLE }
            + arguments,
        "setpriv");
}

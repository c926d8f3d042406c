/*
 * Tells whether the server answers by finding the inodes of the Unix sockets listening on the
 * server's path in /proc/net/unix, then scanning each other process's descriptor links in /proc
 * for one of those sockets. The first process found holding one decides, by the state in its /proc
 * stat file. Finding no socket, no /proc, or no holder gives false.
 */
#include "platform/JackServerProcess.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

bool jackServerProcessRuns(const QString& server)
{
    // Server name and user id name the path, e.g. server "default" for uid 1000 gives
    // /dev/shm/jack_default_1000_0.
    const std::string path = QStringLiteral("/dev/shm/jack_%1_%2_0").arg(server).arg(::getuid()).toStdString();
    std::set<std::string> sockets;
    std::ifstream unixSockets("/proc/net/unix");
    for (std::string line; std::getline(unixSockets, line);) {
        // "Num RefCount Protocol Flags Type St Inode Path"
        const std::size_t pathAt = line.rfind(' ');
        // The path is the last space-separated field; a line whose path differs, or that has no
        // space, is skipped.
        if (pathAt == std::string::npos || line.compare(pathAt + 1, std::string::npos, path) != 0)
            continue;
        // The inode is the field just before the path, kept in the form readlink gives for a
        // socket descriptor, "socket:[inode]".
        const std::size_t inodeAt = line.rfind(' ', pathAt - 1);
        if (inodeAt != std::string::npos)
            sockets.insert("socket:[" + line.substr(inodeAt + 1, pathAt - inodeAt - 1) + "]");
    }
    if (sockets.empty())
        return false;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return false;
    const std::string self = std::to_string(::getpid());
    bool runs = false;
    while (const dirent* process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        // Only all-digit entries are processes; our own process is skipped so that its own
        // descriptors are not counted as the server.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string fdFolder = "/proc/" + pid + "/fd";
        DIR* descriptors = ::opendir(fdFolder.c_str());
        if (!descriptors)
            continue;
        bool serves = false;
        while (const dirent* descriptor = ::readdir(descriptors)) {
            char target[64] = {};
            const std::string link = fdFolder + "/" + descriptor->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            if (length > 0 && sockets.count(std::string(target, static_cast<std::size_t>(length)))) {
                serves = true;
                break;
            }
        }
        ::closedir(descriptors);
        if (!serves)
            continue;
        // "pid (name) state ...": stopped (T, t) or gone (Z, X) does not answer.
        std::ifstream stat("/proc/" + pid + "/stat");
        const std::string status((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t nameEnd = status.rfind(')');
        // The state is read two characters after the last ')', since the name may itself hold ')'
        // or spaces; a stat that cannot be read counts as 'X', not running.
        const char state = nameEnd != std::string::npos && nameEnd + 2 < status.size() ? status[nameEnd + 2] : 'X';
        runs = std::string("TtZX").find(state) == std::string::npos;
        // Only the first process holding the socket is looked at.
        break;
    }
    ::closedir(processes);
    return runs;
}

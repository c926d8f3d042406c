/*
 * Walks the list from getifaddrs: any entry without the loopback flag clears loopbackOnly, and at
 * least one loopback entry must be up. A list that cannot be read gives false.
 */
#include "support/PrivateNetwork.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

bool PrivateNetwork::isLoopbackOnly()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool loopbackOnly = true;
    bool loopbackUp = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_flags & IFF_LOOPBACK)
            loopbackUp = loopbackUp || (entry->ifa_flags & IFF_UP);
        else
            loopbackOnly = false;
    }
    freeifaddrs(list);
    return loopbackOnly && loopbackUp;
}

/*
 * Keeps one installed client of each kind in file-level pointers. current() returns that client,
 * or while none is installed, a static base instance whose virtual methods do nothing.
 */
#include "platform/LinkClients.h"

namespace {
AppEventsClient* installedAppEvents = nullptr;
DeepLinkClient* installedDeepLink = nullptr;
} // namespace

AppEventsClient& AppEventsClient::current()
{
    static AppEventsClient none;
    return installedAppEvents ? *installedAppEvents : none;
}

void AppEventsClient::setCurrent(AppEventsClient* client) { installedAppEvents = client; }

DeepLinkClient& DeepLinkClient::current()
{
    static DeepLinkClient none;
    return installedDeepLink ? *installedDeepLink : none;
}

void DeepLinkClient::setCurrent(DeepLinkClient* client) { installedDeepLink = client; }

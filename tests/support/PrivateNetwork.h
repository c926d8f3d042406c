#pragma once

// Tests that switch the network tempo session on must not reach any real network:
// they run inside a private network namespace (unshare -n, loopback up). This
// tells them whether they do.
class PrivateNetwork {
public:
    // True when the loopback interface is the only network interface present.
    static bool isLoopbackOnly();
};

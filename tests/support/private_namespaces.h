// Namespaces that a test process has to itself, so that the X servers and port mappers of tests
// that run side by side never meet.
#pragma once

namespace test {

/// As root, moves this process and its later children, on the first call, into a network and a
/// mount namespace of their own: the loopback is up, and /run, /tmp/.X11-unix and /var/lib/xkb are
/// empty. Whatever was started before is out of reach. Later calls find it done. False, and nothing
/// changed, when this process may not; it must not have started a thread.
bool in_private_namespaces();

}  // namespace test

// A listening socket on a free loopback port, for the benches' scripted
// peers.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

namespace bench {

// The listening descriptor; Port gets its port.
inline int ListenOnLoopback(int& Port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    return fd;
}

} // namespace bench

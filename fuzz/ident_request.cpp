// Ident requests as an ident client buffers them: the input is fed in
// pieces of the size its first byte gives until the request is complete,
// then answered for the port pair its next four bytes give. The buffer
// stays bounded and every reply is one line ending in CR LF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/kelvident.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartApplication(argc, argv);
    return 0;
}

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static TKelvIdent ident; // never enabled: no socket
    ident.Ident = "kvfuzz";
    ident.System = "UNIX";
    ident.SetConnectionPorts(data[1] << 8 | data[2], data[3] << 8 | data[4]);
    const size_t piece = data[0] % 32 + 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    std::string request;
    bool complete = false;
    while (!rest.empty() && !complete) {
        const size_t n = std::min(piece, rest.size());
        complete = AppendIdentRequest(request, rest.substr(0, n));
        rest.remove_prefix(n);
        Check(request.size() <= MaxIdentRequest);
    }
    bool mine = false;
    const std::string reply = ident.ReplyTo(request, &mine);
    Check(reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "\r\n") == 0);
    Check(reply.find_first_of(std::string_view("\r\n\0", 3)) == reply.size() - 2);
    if (mine)
        Check(reply.find(" : USERID : UNIX : kvfuzz") != std::string::npos);
    return 0;
}

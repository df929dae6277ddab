/*
 * Scans the servers file once from top to bottom, carrying the latest section name along so that a
 * matching line takes the network it stands under.
 */
#include "core/ServerNetwork.h"

#include <fstream>

#include "rtl/SysUtils.h"

void FindServerInfo(const std::string& FileName, const std::string& Host, TServerInfo& Info)
{
    // An empty host would be "found" in every line.
    if (Host.empty() || FileName.empty() || !rtl::FileExists(FileName))
        return;
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        return;
    const std::string host = rtl::LowerCase(Host);
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the CR of a CRLF line, which would make the "]" test below fail.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[' && line.back() == ']') {
            // "[ Net ]" gives "Net"; a lone "[" fails the test above, so size() - 2 cannot
            // underflow.
            section = rtl::Trim(line.substr(1, line.size() - 2));
            continue;
        }
        if (line.find(host) != std::string::npos)
            Info.Network = section; // the last matching line decides
    }
}

std::string GetServerNetwork(const std::string& ServersFile, const std::string& Host)
{
    TServerInfo info;
    FindServerInfo(ServersFile, Host, info);
    return info.Network;
}

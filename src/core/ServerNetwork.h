// The IRC network of a server host, from the servers file (servers.dat):
// an INI-style list whose section names are the networks and whose entry
// lines name their servers.
#pragma once

#include <string>

// The result of a look-up; only Network is filled here.
struct TServerInfo {
    std::string Name;
    std::string Host;
    std::string Ports;
    std::string Network;
    std::string Group;
    std::string Password;
    std::string Description;
};

// Info.Network := the section of the last entry line of FileName that holds
// Host in lower case (a plain search in the line as written). An empty line
// or one starting with ";" is skipped; a line starting with "[" and ending
// with "]" opens a section. Nothing when the file does not exist.
void FindServerInfo(const std::string& FileName, const std::string& Host, TServerInfo& Info);
// The network of Host in ServersFile; empty when unlisted or no file.
std::string GetServerNetwork(const std::string& ServersFile, const std::string& Host);

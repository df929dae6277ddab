// Without arguments: prints "bye" (left in the output buffer) and calls
// DeleteSelfAndExit. With "--delete-folder DIR": registers DIR as the
// installation folder, deletes it and prints "deleted" or "error: " and the
// message (exit code 2).
#include <cstdio>
#include <string>

#include "rtl/System.h"
#include "utils/ExtFuncs.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--delete-folder") {
        SetInstallationFolders({argv[2]});
        try {
            DeleteFolder(argv[2]);
        } catch (const rtl::Exception& e) {
            std::printf("error: %s\n", e.Message.c_str());
            return 2;
        }
        std::printf("deleted\n");
        return 0;
    }
    std::printf("bye");
    DeleteSelfAndExit();
}

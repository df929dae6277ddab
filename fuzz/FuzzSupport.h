// What the fuzz targets share.
#pragma once

#include <QCoreApplication>

#include <cstdlib>

namespace fuzz {

// A failed check ends the run as a crash libFuzzer records with its input.
inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The application object that sockets and posted deletes need.
inline void StartApplication(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
}

} // namespace fuzz

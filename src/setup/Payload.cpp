/*
 * Serves the setup program's fixed lists as spans over static arrays, which stay valid for the
 * whole run, and looks up the embedded resource that belongs to a file's Id.
 */
#include "setup/Payload.h"

#include <QResource>

#include <algorithm>

#include "rtl/Text.h"

namespace {

constexpr TPayloadFile Files[] = {
#include "setup/PayloadTable.inc"
};

constexpr const char* Scripts[] = {"kelvarn.ops", "strings.ops", "events.ops", "extras.ops",
                                   "menus.ops",   "numerics.ops", "modes.ops"};

constexpr const char* SystemLibraries[] = {"Qt6Core", "Qt6Gui", "Qt6Widgets", "Qt6Network", "Qt6Multimedia"};

} // namespace

std::span<const TPayloadFile> PayloadFiles() { return Files; }

std::string ResourceName(int Id) { return ":/payload/" + std::to_string(Id); }

int64_t ResourceSize(int Id)
{
    const QResource resource(rtl::ToQString(ResourceName(Id)));
    // The size is that of the unpacked data, since Qt may hold a resource compressed and size()
    // would then give the stored bytes.
    return resource.isValid() ? resource.uncompressedSize() : 0;
}

bool PayloadHas(TPayloadBox Box)
{
    return std::any_of(std::begin(Files), std::end(Files), [&](const TPayloadFile& f) { return f.Box == Box; });
}

std::span<const char* const> BackedUpScripts() { return Scripts; }

std::span<const char* const> ClientSystemLibraries() { return SystemLibraries; }

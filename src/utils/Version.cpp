/*
 * Supplies the version text and its parts, and holds the font values and message texts other code
 * reads. The build's version passes through FileVersionOf, which replaces an empty one, and each
 * GetVersion function splits the result afresh through VersionPart. The texts are plain variables,
 * so a changed one shows from the next read on.
 */
#include "utils/Version.h"

#include "rtl/Classes.h"
#include "utils/ExtFuncs.h"

namespace {

// Set by the build as "major.minor.patch.tweak"; an absent or empty
// definition means the build carries no version.
#ifdef KELVARN_FILE_VERSION
constexpr std::string_view kBuildVersion = "" KELVARN_FILE_VERSION;
#else
constexpr std::string_view kBuildVersion = "";
#endif

} // namespace

std::string FileVersionOf(std::string_view buildVersion)
{
    return std::string(buildVersion.empty() ? NoFileVersion : buildVersion);
}

std::string GetFileVersion() { return FileVersionOf(kBuildVersion); }

const char* const KelvarnWebAddress = "https://www.kelvarn.org/";

std::string VersionPart(std::string_view versionText, int index)
{
    rtl::TStringList parts;
    SplitText(versionText, ".", parts);
    // An index past the last part raises: "2.1" has parts 0 and 1, so asking for the release, part
    // 2, fails.
    return parts[index];
}

std::string GetVersionMajor() { return VersionPart(GetFileVersion(), 0); }
std::string GetVersionMinor() { return VersionPart(GetFileVersion(), 1); }
std::string GetVersionRelease() { return VersionPart(GetFileVersion(), 2); }
std::string GetVersionBuild() { return VersionPart(GetFileVersion(), 3); }

std::string AppFontName;
int AppFontCharset = 0;
bool VerdanaInstalled = false;

std::string SStatusCaption = "Status";
std::string SStatusLoggedOn = "Status: %1 on %2";
std::string SConnectingTo = "* Connecting to %1 (%2)";
std::string SWhoisIs = "%1 is %2";
std::string SWhowasWas = "%1 was %2";
std::string SWhoisOn = "%1 is on %2";
std::string SWhoisUsing = "%1 using %2";
std::string SNowTalkingIn = "* Now talking in %1";
std::string SRejoined = "* Rejoined %1";
std::string SAttemptingRejoin = "* Attempting to rejoin...";

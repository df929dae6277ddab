// The INI reader over any file contents: every key it lists reads back, and
// writing one more key keeps every value that was there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

Values ReadAll(const rtl::TIniFile& ini)
{
    Values all;
    rtl::TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        const std::string section = sections[s];
        rtl::TStringList keys;
        ini.ReadSection(section, keys);
        for (int k = 0; k < keys.Count(); ++k) {
            const std::string key = keys[k];
            if (!ini.ValueExists(section, key))
                std::abort(); // listed but not found
            all.emplace(std::make_pair(rtl::LowerCase(section), rtl::LowerCase(key)),
                        ini.ReadString(section, key, ""));
        }
    }
    return all;
}

std::string Folder()
{
    char name[] = "/tmp/kv-fuzz-ini-XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = Folder();
    static unsigned serial = 0;
    // A new name each time: a file rewritten within one clock tick may look
    // unchanged to the document cache.
    const std::string path = folder + "/" + std::to_string(++serial) + ".ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        rtl::TIniFile ini(path);
        Values before = ReadAll(ini);
        ini.WriteString("Fuzz Added", "Key", "value");
        Values after = ReadAll(ini);
        if (after[{"fuzz added", "key"}] != "value")
            std::abort();
        before.erase({"fuzz added", "key"});
        after.erase({"fuzz added", "key"});
        for (const auto& [name, value] : before)
            if (after[name] != value)
                std::abort(); // a value changed or was lost by the write
    }
    std::remove(path.c_str());
    return 0;
}

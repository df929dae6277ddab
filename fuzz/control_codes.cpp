// The control-code parser and stripper over any text: runs stay inside the
// text, in order, hold no code byte, and their colour codes are well formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ui/ControlCodes.h"

using fuzz::Check;

namespace {

bool IsCode(char c)
{
    return c == kBoldCode || c == kPaletteCode || c == kRGBCode || c == kPlainCode || c == kReverseCode ||
           c == kItalicCode || c == kUnderlineCode;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TStyledRun> runs;
    ParseControlCodes(text, runs);
    // Holds for empty input too: at least one run must come back.
    Check(!runs.empty());
    size_t end = 0;
    for (const TStyledRun& r : runs) {
        // Runs may leave gaps but not overlap: after text at 0 to 3, the next may start at 5 but
        // not at 2. Passing this also keeps the substr below from throwing.
        Check(r.TextStart >= end && size_t(r.TextStart) + r.TextLen <= size);
        Check(size_t(r.CodeStart) + r.CodeLen <= size);
        for (char c : text.substr(r.TextStart, r.TextLen))
            Check(!IsCode(c));
        end = size_t(r.TextStart) + r.TextLen;
        const std::string code = CodeTextOf(text, r);
        // Checked one way only: a run with a code range may still give an empty code text.
        if (r.CodeLen == 0)
            Check(code.empty());
        if (!code.empty())
            Check(code[0] == kPaletteCode || code[0] == kRGBCode);
        (void)CodeTextHasComma(text, r);
    }
    const std::string stripped = StripCodes(text);
    Check(stripped.size() <= size);
    // Looser than the check on the runs: palette, RGB and reverse bytes are not ruled out here.
    for (char c : stripped)
        Check(c != kBoldCode && c != kPlainCode && c != kItalicCode && c != kUnderlineCode);
    return 0;
}

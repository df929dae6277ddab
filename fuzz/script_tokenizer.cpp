// Fuzzes the script tokenizer: every input is cut into tokens to the end, each
// token is classified and its value read, and the reading position only moves
// forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/System.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Parser.h"

// Loops until the tokenizer hands out an empty token or raises ERAI2Error. A broken rule ends in
// abort, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    TRAI2Parser parser;
    parser.SetSource(source);
    int last = parser.Position();
    try {
        for (;;) {
            std::string token;
            parser.NextWord(token);
            const int position = parser.Position();
            if (position < last || static_cast<size_t>(position) > size)
                std::abort();
            last = position;
            const int32_t kind = ClassifyToken(token);
            if (token.empty()) {
                // The end has to be stable: a second read must give an empty token again and leave
                // the position where it was.
                if (kind != tokEnd || parser.NextWord() != "" || parser.Position() != position)
                    std::abort();
                break;
            }
            // A lone quote classified as tokString has size 1 and aborts; the empty literal '' has
            // size 2 and passes.
            if (kind == tokEnd || (kind == tokString && (token.size() < 2 || token.back() != '\'')))
                std::abort();
            (void)ReadKeywordKind(token);
            (void)OperatorPriority(kind);
            // Reading a number's value may raise; catching it here lets the loop go on to the next
            // token.
            try {
                if (kind == tokInteger)
                    (void)IntegerTokenValue(token);
                else if (kind == tokFloat)
                    (void)FloatTokenValue(token, position);
            } catch (const rtl::Exception&) {
            }
        }
    } catch (const ERAI2Error& e) {
        // Only ieRemark is accepted, at an index inside the source. With empty input no position
        // qualifies, so every ERAI2Error aborts.
        if (e.Code != ieRemark || e.Position < 0 || static_cast<size_t>(e.Position) >= size)
            std::abort();
    }
    (void)LineOfPosition(source, static_cast<int>(size / 2));
    return 0;
}

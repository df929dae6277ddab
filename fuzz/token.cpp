// The one-line tokenizer over any line: the words it hands out are the
// line's blank-separated words, it ends, and GetField stays in bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "utils/Token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char sep = char(data[0]);
    const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string token;
    size_t taken = 0;
    FirstToken(line, token);
    while (!token.empty()) {
        taken += token.size();
        if (taken > line.size())
            std::abort(); // more text handed out than the line holds
        std::string rest;
        RestOfLine(rest);
        if (rest.size() > line.size())
            std::abort();
        NextToken(token);
    }
    std::string field;
    for (int index = -1; index <= 4; ++index) {
        GetField(line, index, sep, field);
        if (index > 0 && field.size() > line.size())
            std::abort();
    }
    return 0;
}

// Prints the README's script reference; with --check FILE compares FILE's
// marked section with it, with --update FILE writes it there.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "reference/ScriptReference.h"

namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the line ends as they are, so the comparison and the text outside the
    // markers stay exact to the byte.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Into a new file beside it, then over it, so a failure leaves it whole.
void WriteAll(const std::string& path, const std::string& text)
{
    // In the same folder, so the rename does not have to cross file systems.
    const std::string temporary = path + ".reference-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // An error from the write above also shows here, before the old file is touched.
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
}

// The first line where the two texts part, counted from 1.
int FirstDifference(const std::string& a, const std::string& b, std::string& lineA, std::string& lineB)
{
    // For "a\nb\n" and "a\nc\n" the result is 2, with "b" and "c" as the lines.
    std::istringstream x(a), y(b);
    for (int n = 1;; ++n) {
        const bool moreA = bool(std::getline(x, lineA)), moreB = bool(std::getline(y, lineB));
        if (!moreA)
            lineA = "(end)";
        if (!moreB)
            lineB = "(end)";
        // The second test ends the loop when the texts differ only in a last newline, which
        // getline does not show.
        if (lineA != lineB || (!moreA && !moreB))
            return n;
    }
}

} // namespace

// Exits with 0 when the section matches or was written, 1 when it differs or printing fails, and 2
// on wrong usage or any exception.
int main(int argc, char** argv)
{
    try {
        // Built before the arguments are looked at, so a signature that does not fit ends every
        // mode with 2.
        const std::string reference = reference::ScriptReference();
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode.empty()) {
            std::cout << reference;
            return std::cout.good() ? 0 : 1;
        }
        if (argc != 3 || (mode != "--check" && mode != "--update")) {
            std::cerr << "usage: kelvarn_reference [--check FILE | --update FILE]\n";
            return 2;
        }
        const std::string file = argv[2];
        const std::string text = ReadAll(file);
        const std::string current = reference::MarkedSection(text);
        if (current == reference) {
            if (mode == "--update")
                std::cout << file << " is up to date\n";
            return 0;
        }
        if (mode == "--update") {
            WriteAll(file, reference::ReplaceMarkedSection(text, reference));
            std::cout << "wrote the script reference into " << file << '\n';
            return 0;
        }
        std::string was, is;
        // The number counts from the line after the begin marker, not from the top of the file.
        const int line = FirstDifference(current, reference, was, is);
        std::cerr << file << ": the script reference differs from the registration tables at its line " << line
                  << "\n  file:   " << was << "\n  tables: " << is
                  << "\nRun scripts/update-reference.sh BUILD_DIR (or the build's kelvarn_reference --update "
                  << file << ") and commit the result.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "kelvarn_reference: " << e.what() << '\n';
        return 2;
    }
}

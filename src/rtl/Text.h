// The one conversion point between the program's byte strings and QString.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace rtl {

bool IsValidUtf8(std::string_view s);
// Bytes of S before its first byte above 0x7F (all of them for ASCII).
size_t AsciiPrefixLength(std::string_view s);
// UTF-8 where the text is valid UTF-8, Windows-1252 where it is not.
QString ToQString(std::string_view s);
// Always UTF-8.
std::string FromQString(const QString& s);
// The Windows-1252 reading of S written as UTF-8.
std::string Cp1252ToUtf8(std::string_view s);
// Largest N <= MaxBytes such that S[0, N) does not end inside a valid UTF-8
// sequence (0 when the first character is longer than MaxBytes).
size_t Utf8SafeCut(std::string_view s, size_t maxBytes);

} // namespace rtl

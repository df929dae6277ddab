// Where a host comes from, by the last label of its name: a country name for
// a two-letter country code, or one of six generic names for the old
// top-level domains.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct TCountryEntry {
    std::string_view Code; // lower case
    std::string_view Name;
};

constexpr size_t CountryTableSize = 247;
// The generic domains (com, net, org, mil, gov, edu) come first.
constexpr size_t GenericDomainCount = 6;

// Searched in order; the first match wins.
extern const std::array<TCountryEntry, CountryTableSize> CountryTable;

// Name := the name of the first row whose code is the first three characters
// of Suffix in lower case; "Unknown Country" when none is. Suffix ends at its
// first NUL.
void DomainToCountry(std::string_view suffix, std::string& name);
// The same look-up over the country rows only; the empty text when none
// matches.
void CountryCodeToName(std::string_view code, std::string& name);
// "from " + the country of Host's last label, or else "using " + the last two
// labels of Host ("using " + Host when it has no ".").
void DescribeHostOrigin(std::string_view host, std::string& text);

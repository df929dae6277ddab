/*
 * Turns the last label of a host name into a country name or a short phrase about where the host
 * comes from. Both look-ups first reduce their input to a key of at most three lower-case
 * characters and then walk the same table in row order; they differ in the row they start from and
 * in what they give back for a miss. DescribeHostOrigin builds on the country look-up and takes
 * its empty result as the sign to fall back to the tail of the host name. The table is constant,
 * so no call affects a later one.
 */
#include "utils/Countries.h"

#include "rtl/SysUtils.h"

namespace {

// Used by DomainToCountry for a miss. CountryCodeToName reports a miss with an empty text instead,
// so that its caller need not compare against this phrase.
constexpr std::string_view kUnknownCountry = "Unknown Country";

// The code to look up: the text up to its first NUL, lower-cased, at most
// three characters.
std::string LookupKey(std::string_view text)
{
    // The cut at the NUL comes before the cut to three characters: "de" followed by a NUL and more
    // text must give "de", because a key with the NUL still in it would equal no code.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // A longer suffix is looked up by its start: "community" becomes "com" and finds the
    // commercial row, while "info" becomes "inf" and finds none. substr accepts a text shorter
    // than three characters, the empty one included.
    return rtl::LowerCase(text.substr(0, 3));
}

// The first row from First on whose code is Key, or nullptr.
const TCountryEntry* FindCountry(const std::string& key, size_t first)
{
    // Codes are compared whole, so an empty key finds nothing as long as no row has an empty code.
    // The scan goes upwards because the first match has to win.
    for (size_t i = first; i < CountryTable.size(); ++i)
        if (CountryTable[i].Code == key)
            return &CountryTable[i];
    return nullptr;
}

} // namespace

// The first GenericDomainCount rows must stay the generic domains, since CountryCodeToName skips
// that many by index: a country placed among them would be hidden from it. CountryTableSize has to
// follow the number of rows. Too many rows do not compile; too few leave rows with empty codes at
// the end, and an empty key would match one of those.
const std::array<TCountryEntry, CountryTableSize> CountryTable = {{
    // The generic domains.
    {"com", "Commercial Domain"},
    {"net", "Network Domain"},
    {"org", "Organisation"},
    {"mil", "US Military"},
    {"gov", "US Government"},
    {"edu", "US Educational Institute"},
    // Two-letter country codes.
    {"af", "Afghanistan"},
    {"al", "Albania"},
    {"dz", "Algeria"},
    {"as", "American Samoa"},
    {"ad", "Andorra"},
    {"ao", "Angola"},
    {"ai", "Anguilla"},
    {"aq", "Antarctica"},
    {"ag", "Antigua and Barbuda"},
    {"ar", "Argentina"},
    {"am", "Armenia"},
    {"aw", "Aruba"},
    {"au", "Australia"},
    {"at", "Austria"},
    {"az", "Azerbaijan"},
    {"bs", "Bahamas"},
    {"bh", "Bahrain"},
    {"bd", "Bangladesh"},
    {"bb", "Barbados"},
    {"by", "Belarus"},
    {"be", "Belgium"},
    {"bz", "Belize"},
    {"bj", "Benin"},
    {"bm", "Bermuda"},
    {"bt", "Bhutan"},
    {"bo", "Bolivia"},
    {"ba", "Bosnia and Herzegowina"},
    {"bw", "Botswana"},
    {"bv", "Bouvet Island"},
    {"br", "Brazil"},
    {"io", "The British Indian Ocean Territory"},
    {"bn", "Brunei Darussalam"},
    {"bg", "Bulgaria"},
    {"bf", "Burkina Faso"},
    {"bi", "Burundi"},
    {"kh", "Cambodia"},
    {"cm", "Cameroon"},
    {"ca", "Canada"},
    {"cv", "Cape Verde"},
    {"ky", "Cayman Islands"},
    {"cf", "Central African Republic"},
    {"td", "Chad"},
    {"cl", "Chile"},
    {"cn", "China"},
    {"cx", "Christmas Island"},
    {"cc", "Cocos (keeling) Islands"},
    {"co", "Colombia"},
    {"km", "Comoros"},
    {"cg", "Congo"},
    {"cd", "The Democratic Republic of the Congo"},
    {"ck", "Cook Islands"},
    {"cr", "Costa Rica"},
    {"ci", "Cote D'ivoire"},
    {"hr", "Croatia"},
    {"cu", "Cuba"},
    {"cy", "Cyprus"},
    {"cz", "The Czech Republic"},
    {"dk", "Denmark"},
    {"dj", "Djibouti"},
    {"dm", "Dominica"},
    {"do", "Dominican Republic"},
    {"tp", "East Timor"},
    {"ec", "Ecuador"},
    {"eg", "Egypt"},
    {"sv", "El Salvador"},
    {"gq", "Equatorial Guinea"},
    {"er", "Eritrea"},
    {"ee", "Estonia"},
    {"et", "Ethiopia"},
    {"fk", "Falkland"},
    {"fo", "Faroe Islands"},
    {"fj", "Fiji"},
    {"fi", "Finland"},
    {"fr", "France"},
    {"fx", "Metropolitan France"},
    {"gf", "French Guiana"},
    {"pf", "French Polynesia"},
    {"je", "Jersey"},
    {"tf", "French Southern Territories"},
    {"ga", "Gabon"},
    {"gm", "Gambia"},
    {"ge", "Georgia"},
    {"de", "Germany"},
    {"gh", "Ghana"},
    {"gi", "Gibraltar"},
    {"gr", "Greece"},
    {"gl", "Greenland"},
    {"gd", "Grenada"},
    {"gp", "Guadeloupe"},
    {"gu", "Guam"},
    {"gt", "Guatemala"},
    {"gn", "Guinea"},
    {"gw", "Guinea-bissau"},
    {"gy", "Guyana"},
    {"ht", "Haiti"},
    {"hm", "Heard and Mc Donald Islands"},
    {"va", "The Holy See: Vatican City State"},
    {"hn", "Honduras"},
    {"hk", "Hong Kong"},
    {"hu", "Hungary"},
    {"is", "Iceland"},
    {"in", "India"},
    {"id", "Indonesia"},
    {"ir", "Iran"},
    {"iq", "Iraq"},
    {"ie", "Ireland"},
    {"il", "Israel"},
    {"it", "Italy"},
    {"jm", "Jamaica"},
    {"jp", "Japan"},
    {"jo", "Jordan"},
    {"kz", "Kazakhstan"},
    {"ke", "Kenya"},
    {"ki", "Kiribati"},
    {"kp", "Democratic People's Republic of Korea"},
    {"kr", "Republic of Korea"},
    {"kw", "Kuwait"},
    {"kg", "Kyrgyzstan"},
    {"la", "Lao"},
    {"lv", "Latvia"},
    {"lb", "Lebanon"},
    {"ls", "Lesotho"},
    {"lr", "Liberia"},
    {"ly", "Libyan Arab Jamahiriya"},
    {"li", "Liechtenstein"},
    {"lt", "Lithuania"},
    {"lu", "Luxembourg"},
    {"mo", "Macau"},
    {"mk", "Macedonia"},
    {"mg", "Madagascar"},
    {"mw", "Malawi"},
    {"my", "Malaysia"},
    {"mv", "Maldives"},
    {"ml", "Mali"},
    {"mt", "Malta"},
    {"mh", "Marshall Islands"},
    {"mq", "Martinique"},
    {"mr", "Mauritania"},
    {"mu", "Mauritius"},
    {"yt", "Mayotte"},
    {"mx", "Mexico"},
    {"fm", "The Federated States of Micronesia"},
    {"md", "Republic of Moldova"},
    {"mc", "Monaco"},
    {"mn", "Mongolia"},
    {"ms", "Montserrat"},
    {"ma", "Morocco"},
    {"mz", "Mozambique"},
    {"mm", "Myanmar"},
    {"na", "Namibia"},
    {"nr", "Nauru"},
    {"np", "Nepal"},
    {"nl", "Netherlands"},
    {"an", "Netherlands Antilles"},
    {"nc", "New Caledonia"},
    {"nz", "New Zealand"},
    {"ni", "Nicaragua"},
    {"ne", "Niger"},
    {"ng", "Nigeria"},
    {"nu", "Niue"},
    {"nf", "Norfolk Island"},
    {"mp", "Northern Mariana Islands"},
    {"no", "Norway"},
    {"om", "Oman"},
    {"pk", "Pakistan"},
    {"pw", "Palau"},
    {"pa", "Panama"},
    {"pg", "Papua New Guinea"},
    {"py", "Paraguay"},
    {"pe", "Peru"},
    {"ph", "Philippines"},
    {"pn", "Pitcairn"},
    {"pl", "Poland"},
    {"pt", "Portugal"},
    {"pr", "Puerto Rico"},
    {"qa", "Qatar"},
    {"re", "Reunion"},
    {"ro", "Romania"},
    {"ru", "The Russian Federation"},
    {"rw", "Rwanda"},
    {"kn", "Saint Kitts and Nevis"},
    {"lc", "Saint Lucia"},
    {"vc", "Saint Vincent and the Grenadines"},
    {"ws", "Samoa"},
    {"sm", "San Marino"},
    {"st", "Sao Tome and Principe"},
    {"sa", "Saudi Arabia"},
    {"sn", "Senegal"},
    {"sc", "Seychelles"},
    {"sl", "Sierra Leone"},
    {"sg", "Singapore"},
    {"sk", "Slovakia"},
    {"si", "Slovenia"},
    {"sb", "Solomon Islands"},
    {"so", "Somalia"},
    {"za", "South Africa"},
    {"gs", "South Georgia and the South Sandwich Islands"},
    {"es", "Spain"},
    {"lk", "Sri Lanka"},
    {"sh", "Saint Helena"},
    {"pm", "Saint Pierre and Miquelon"},
    {"sd", "Sudan"},
    {"sr", "Suriname"},
    {"sj", "Svalbard and Jan Mayen Islands"},
    {"sz", "Swaziland"},
    {"se", "Sweden"},
    {"ch", "Switzerland"},
    {"sy", "The Syrian Arab Republic"},
    {"tw", "Taiwan"},
    {"tj", "Tajikistan"},
    {"tz", "Tanzania"},
    {"th", "Thailand"},
    {"tg", "Togo"},
    {"tk", "Tokelau"},
    {"to", "Tonga"},
    {"tt", "Trinidad and Tobago"},
    {"tn", "Tunisia"},
    {"tr", "Turkey"},
    {"tm", "Turkmenistan"},
    {"tc", "Turks and Caicos Islands"},
    {"tv", "Tuvalu"},
    {"ug", "Uganda"},
    {"ua", "Ukraine"},
    {"ae", "The United Arab Emirates"},
    {"gb", "The United Kingdom"},
    {"uk", "The United Kingdom"},
    {"us", "The United States"},
    {"um", "The United States Minor Outlying Islands"},
    {"uy", "Uruguay"},
    {"uz", "Uzbekistan"},
    {"vu", "Vanuatu"},
    {"ve", "Venezuela"},
    {"vn", "Viet Nam"},
    {"vg", "The Virgin Islands: British"},
    {"vi", "The Virgin Islands: U.s."},
    {"wf", "Wallis and Futuna Islands"},
    {"eh", "Western Sahara"},
    {"ye", "Yemen"},
    {"yu", "Yugoslavia"},
    {"zm", "Zambia"},
    {"zw", "Zimbabwe"},
}};

void DomainToCountry(std::string_view suffix, std::string& name)
{
    // Row 0 as the start takes in the generic domains, so "COM" gives "Commercial Domain" here,
    // although CountryCodeToName finds nothing for it.
    const TCountryEntry* entry = FindCountry(LookupKey(suffix), 0);
    name = entry ? std::string(entry->Name) : std::string(kUnknownCountry);
}

void CountryCodeToName(std::string_view code, std::string& name)
{
    // Starting behind the generic rows makes "com" a miss. DescribeHostOrigin depends on that to
    // write "using example.com" instead of calling a generic domain a country.
    const TCountryEntry* entry = FindCountry(LookupKey(code), GenericDomainCount);
    // A miss clears Name rather than leaving its former content, and DescribeHostOrigin tests for
    // that empty text.
    name = entry ? std::string(entry->Name) : std::string();
}

void DescribeHostOrigin(std::string_view host, std::string& text)
{
    const size_t lastDot = host.rfind('.');
    // Without a dot the whole host is the label, so a bare "de" counts as a country code. A host
    // that ends in a dot has an empty label, which matches no row and leads to the "using" text.
    const std::string_view label =
        lastDot == std::string_view::npos ? host : host.substr(lastDot + 1);
    std::string country;
    CountryCodeToName(label, country);
    if (!country.empty()) {
        text = "from " + country;
        return;
    }
    // The last two labels (the whole host when it has one or two).
    size_t from = 0;
    // For ".com" the last dot is at 0, and lastDot - 1 would wrap round to the largest size_t;
    // such a host is shown whole instead.
    if (lastDot != std::string_view::npos && lastDot > 0) {
        // The search for the dot before the last one begins just left of it. In "irc.example.net"
        // the last dot is at 11 and the previous one at 3, so the text from 4 on gives "using
        // example.net".
        const size_t prevDot = host.rfind('.', lastDot - 1);
        if (prevDot != std::string_view::npos)
            from = prevDot + 1;
    }
    text = "using " + std::string(host.substr(from));
}

// The templates of the lines printed for another user's join, part, quit
// and action, kept in the profile's [IRCStrings] section.
#pragma once

#include <string>

class TUserProfile;

constexpr const char* EventTextsSection = "IRCStrings";

// The five templates, in stored order. They hold the identifiers $nick,
// $address, $chan, $reason, $text, $lrb and $rrb, $server and $me.
struct TKelvarnText {
    std::string Join;    // key "join"
    std::string Part;    // key "part"
    std::string Quit;    // key "quit"
    std::string Action;  // key "action"
    std::string Speech;  // key "speech": only edited and stored

    bool operator==(const TKelvarnText&) const = default;
};

// The built-in templates (the defaults of the [IRCStrings] keys).
extern const TKelvarnText DefaultEventTexts;

// Texts := DefaultEventTexts; then, when the profile's file exists and has
// an [IRCStrings] section, each key read from that file with its default
// (an empty value stays empty). Reads the file by its name, not through
// the profile's open INI object.
void LoadEventTexts(const TUserProfile& Profile, TKelvarnText& Texts);

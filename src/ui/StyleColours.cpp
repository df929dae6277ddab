/*
 * Holds the client's text and window colours in two shapes and moves values between them:
 * TColorSet as stored in a profile's [ColorSet] section, and TColors as looked up by line type or
 * property name. LoadColorSet starts from a built-in scheme chosen by screen depth and then reads
 * the profile's ini file over it; ColorSetToColors carries the text colours on into a TColors. The
 * work runs through constant tables of names and member pointers paired by index, so an entry
 * added, removed or moved in one table needs the same change in its partners.
 */
#include "ui/StyleColours.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "utils/IRCText.h"

using namespace platform;

namespace {

// Takes a literal with red in the high byte: 0xFF8000 is red FF, green 80, blue 00. HexRGB turns
// it into a TColor, so the scheme tables need not know how TColor orders its bytes.
constexpr TColor Rgb(uint32_t rrggbb)
{
    return HexRGB(rrggbb);
}

using TColorsField = TColor TColors::*;

// The field each line type takes, by value.
constexpr std::array<TColorsField, ltSnippet + 1> LineTypeFields = {{
    &TColors::Action, &TColors::CTCP, &TColors::Hightlight, &TColors::Info, &TColors::Info2,
    &TColors::Invite, &TColors::Join, &TColors::Kick, &TColors::Mode, &TColors::Nick,
    &TColors::Normal, &TColors::Notice, &TColors::Notify, &TColors::Other, &TColors::Own,
    &TColors::Part, &TColors::Quit, &TColors::Topic, &TColors::Wallops, &TColors::Whois,
    &TColors::Server, &TColors::Error, &TColors::DCC, &TColors::Info3, &TColors::snippet,
}};

// Property names in the same order as PublishedFields, which FindProperty relies on. TimeStamp
// sits at index 23, before Info3, and has no entry in LineTypeFields, so from there on the two
// orders differ: Info3 is 24 here but 23 as a line type. An index from one table must not be used
// in the other.
constexpr std::array<std::string_view, 26> PublishedOrder = {{
    "Action", "CTCP", "Hightlight", "Info", "Info2", "Invite", "Join", "Kick", "Mode",
    "Nick", "Normal", "Notice", "Notify", "Other", "Own", "Part", "Quit", "Topic",
    "Wallops", "Whois", "Server", "Error", "DCC", "TimeStamp", "Info3", "snippet",
}};

// Also the list Assign copies by: a colour field left out here would keep its old value on
// assignment.
constexpr std::array<TColorsField, 26> PublishedFields = {{
    &TColors::Action, &TColors::CTCP, &TColors::Hightlight, &TColors::Info, &TColors::Info2,
    &TColors::Invite, &TColors::Join, &TColors::Kick, &TColors::Mode, &TColors::Nick,
    &TColors::Normal, &TColors::Notice, &TColors::Notify, &TColors::Other, &TColors::Own,
    &TColors::Part, &TColors::Quit, &TColors::Topic, &TColors::Wallops, &TColors::Whois,
    &TColors::Server, &TColors::Error, &TColors::DCC, &TColors::TimeStamp, &TColors::Info3,
    &TColors::snippet,
}};

using TSetField = TColor TColorSet::*;

// Pairs by index with ColorSetKeys: entry 0 is wallops in both, entry 33 is Snippet. A swap in
// just one of them would load a stored colour into the wrong field.
constexpr std::array<TSetField, ColorSetCount> SetFields = {{
    &TColorSet::wallops, &TColorSet::part, &TColorSet::info, &TColorSet::action,
    &TColorSet::topic, &TColorSet::join, &TColorSet::normal, &TColorSet::nick,
    &TColorSet::ctcp, &TColorSet::info2, &TColorSet::info3, &TColorSet::other,
    &TColorSet::quit, &TColorSet::kick, &TColorSet::mode, &TColorSet::highlight,
    &TColorSet::notify, &TColorSet::notice, &TColorSet::own, &TColorSet::invite,
    &TColorSet::whois, &TColorSet::timestamp, &TColorSet::server, &TColorSet::error,
    &TColorSet::dcc, &TColorSet::Nicklist, &TColorSet::NicklistText, &TColorSet::Commandline,
    &TColorSet::CommandlineText, &TColorSet::AViewer, &TColorSet::AllNicks,
    &TColorSet::OwnNick, &TColorSet::InactiveWindows, &TColorSet::Snippet,
}};

} // namespace

// ---- TColors ------------------------------------------------------------------

void TColors::Assign(const TColors& Source)
{
    for (TColorsField f : PublishedFields)
        this->*f = Source.*f;
}

TColor TColors::LineTypeColor(int Kind) const
{
    // The bound is checked first because the array's operator[] does no checking. A kind below 0
    // or above ltSnippet gets the Normal colour instead of failing.
    if (Kind < 0 || Kind > ltSnippet)
        return Normal;
    return this->*LineTypeFields[size_t(Kind)];
}

TColor& TColors::LineTypeColorRef(int Kind)
{
    // An unknown kind yields a reference to Normal itself, so writing through the result then
    // changes the colour of normal text.
    if (Kind < 0 || Kind > ltSnippet)
        return Normal;
    return this->*LineTypeFields[size_t(Kind)];
}

const std::array<std::string_view, 26>& TColors::PublishedNames()
{
    return PublishedOrder;
}

// Looks the name up without regard to case and returns a pointer into this object, valid only as
// long as the object lives. An unknown name gives nullptr, which callers must test. The spelling
// has to match the table: "hightlight" is found, "highlight" is not.
TColor* TColors::FindProperty(std::string_view Name)
{
    for (size_t i = 0; i < PublishedOrder.size(); ++i)
        if (rtl::SameText(PublishedOrder[i], Name))
            return &(this->*PublishedFields[i]);
    return nullptr;
}

// ---- TColorSet ----------------------------------------------------------------

const std::array<std::string_view, ColorSetCount> ColorSetKeys = {{
    "wallops", "part", "info", "action", "topic", "join", "normal", "nick", "ctcp",
    "info2", "info3", "other", "quit", "kick", "mode", "highlight", "notify", "notice",
    "own", "invite", "whois", "timestamp", "server", "error", "dcc", "Nicklist",
    "NicklistText", "Commandline", "CommandlineText", "AViewer", "AllNicks", "OwnNick",
    "InactiveWindows", "Snippet",
}};

// Gives write access to a field by its key index, 0 to ColorSetCount - 1. Because at() checks the
// range, a wrong index throws std::out_of_range; a negative one becomes a huge size_t and throws
// too.
TColor& ColorSetField(TColorSet& Set, int Index)
{
    return Set.*SetFields.at(size_t(Index));
}

TColor ColorSetField(const TColorSet& Set, int Index)
{
    return Set.*SetFields.at(size_t(Index));
}

// Fallbacks for single keys missing from an existing [ColorSet] section. They are not the same as
// the Factory Settings scheme: wallops is clMaroon here and clPurple there, info3 is clGray here
// and clWindowText there. The values are positional, in the order of ColorSetKeys.
const TColorSet ColorSetKeyDefaults = {
    clMaroon, clGreen, clNavy, clPurple, clGreen, clGreen, clWindowText, clGreen, clRed,
    clGreen, clGray, clPurple, clNavy, clGreen, clGreen, clMaroon, clNavy, clMaroon,
    clWindowText, clGreen, clNavy, clGray, clNavy, clRed, Rgb(0xFF8000), clWindow,
    clWindowText, clWindow, clWindowText, clWindow, clWindowText, clWindowText, clWindow,
    clGray,
};

// Shares its index with BuiltInColorSchemes: the name at index 3, "Sky", belongs to the palette at
// index 3.
const std::array<std::string_view, ColorSchemeCount> ColorSchemeNames = {{
    "Factory Settings", "High Contrast", "Terminal", "Sky",
    "Factory Settings (High Colour)", "Night Sky",
}};

// Each in the order of the [ColorSet] keys.
const std::array<TColorSet, ColorSchemeCount> BuiltInColorSchemes = {{
    // Factory Settings
    {
        clPurple, clGreen, clNavy, clPurple, clGreen, clGreen, clWindowText, clGreen, clRed, clGreen,
        clWindowText, clPurple, clNavy, clGreen, clGreen, clMaroon, clNavy, clMaroon, clWindowText,
        clGreen, clNavy, clGray, clNavy, clRed, Rgb(0xFF8000), clWindow, clWindowText, clWindow,
        clWindowText, clWindow, clWindowText, clWindowText, clWindow, clGray,
    },
    // High Contrast
    {
        Rgb(0xFF80FF), clLime, Rgb(0x0080FF), Rgb(0xFF80FF), clLime, clLime, clWhite, clLime, clRed,
        clLime, clWhite, Rgb(0xFF80FF), clAqua, clLime, clLime, clYellow, clAqua, clYellow, clWhite,
        clLime, clAqua, clGray, clAqua, clRed, Rgb(0xFF8000), clBlack, clWhite, clBlack, clWhite,
        clBlack, clWhite, clWhite, clBlack, clGray,
    },
    // Terminal
    {
        clSilver, clSilver, clSilver, clSilver, clSilver, clSilver, clSilver, clSilver, clSilver,
        clSilver, clSilver, clSilver, clSilver, clSilver, clSilver, clWhite, clSilver, clSilver,
        clSilver, clSilver, clSilver, clGray, clSilver, clSilver, clSilver, clBlack, clGray, clBlack,
        clSilver, clBlack, clWhite, clWhite, clBlack, clGray,
    },
    // Sky
    {
        Rgb(0x0080C0), Rgb(0x0080C0), Rgb(0x004080), Rgb(0x5C57CA), Rgb(0x0080C0), Rgb(0x0080C0),
        Rgb(0x002040), Rgb(0x0080C0), Rgb(0x0080FF), Rgb(0x0080C0), Rgb(0x002040), Rgb(0x5C57CA),
        Rgb(0x004080), Rgb(0x0080C0), Rgb(0x0080C0), Rgb(0x0077B7), Rgb(0x004080), Rgb(0x0077B7),
        Rgb(0x002040), Rgb(0x0080C0), Rgb(0x004080), Rgb(0x61849E), Rgb(0x004080), Rgb(0x0080FF),
        clBlue, Rgb(0xF9FDFF), Rgb(0x002040), Rgb(0xF9FDFF), Rgb(0x002040), Rgb(0xF9FDFF),
        Rgb(0x002040), Rgb(0x002040), Rgb(0xF9FDFF), Rgb(0x61849E),
    },
    // Factory Settings (High Colour)
    {
        Rgb(0x5E138C), Rgb(0x005E00), Rgb(0x003264), Rgb(0x5E138C), Rgb(0x005E00), Rgb(0x005E00),
        clWindowText, Rgb(0x005E00), Rgb(0xB90000), Rgb(0x005E00), clWindowText, Rgb(0x5E138C),
        Rgb(0x003264), Rgb(0x005E00), Rgb(0x005E00), Rgb(0x804000), Rgb(0x003264), Rgb(0x804000),
        clWindowText, Rgb(0x005E00), Rgb(0x006A9D), Rgb(0xAAAAAA), Rgb(0x003264), Rgb(0xB90000),
        Rgb(0xFF6B24), clWindow, clWindowText, clWindow, clWindowText, clWindow, Rgb(0x4B4B4B),
        Rgb(0x4B4B4B), clWindow, Rgb(0xAAAAAA),
    },
    // Night Sky
    {
        Rgb(0xEAEFA3), Rgb(0x81C9AA), Rgb(0x01C7F1), Rgb(0xCB9DE6), Rgb(0x81C9AA), Rgb(0x81C9AA),
        Rgb(0xE2E2E2), Rgb(0x81C9AA), Rgb(0xF87C8E), Rgb(0x81C9AA), Rgb(0xE2E2E2), Rgb(0xEAEFA3),
        Rgb(0x01C7F1), Rgb(0x81C9AA), Rgb(0x81C9AA), Rgb(0xC6C600), Rgb(0x01C7F1), Rgb(0xC6C600),
        Rgb(0xE2E2E2), Rgb(0x81C9AA), Rgb(0x01C7F1), Rgb(0xAAAAAA), Rgb(0x01C7F1), Rgb(0xF87C8E),
        Rgb(0xFFB871), clBlack, clSilver, clBlack, Rgb(0xE2E2E2), clBlack, Rgb(0xE2E2E2), Rgb(0xE2E2E2),
        clBlack, Rgb(0xAAAAAA),
    },
}};

int ScreenColorDepth()
{
    // The cast gives null when no application object exists or it is a plain QCoreApplication, so
    // the screen is asked for only under a GUI application. Without one, or with no primary
    // screen, the answer is 32, which makes LoadColorSet start from the high colour scheme.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->depth();
    return 32;
}

void LoadColorSet(const TUserProfile& Profile, TColorSet& ColorSet)
{
    LoadColorSet(Profile, ColorSet, ScreenColorDepth());
}

void LoadColorSet(const TUserProfile& Profile, TColorSet& ColorSet, int ScreenDepth)
{
    // Fills the whole set before the file is looked at, so the early returns below leave a
    // complete scheme behind. A depth of 16 or more takes the high colour variant, 15 or less the
    // plain one.
    ColorSet = BuiltInColorSchemes[ScreenDepth > 15 ? csFactorySettingsHighColour : csFactorySettings];
    const std::string fileName = Profile.GetFileName();
    if (fileName.empty() || !rtl::FileExists(fileName))
        return;
    const auto ini = std::make_unique<rtl::TIniFile>(fileName);
    if (!ini->SectionExists("ColorSet"))
        return;
    // Once the section exists, the scheme set above no longer matters: each field is overwritten
    // by its stored value or by its key default. A section holding only "join" therefore gives
    // clMaroon for wallops, even on a 32-bit screen where the scheme had 0x5E138C.
    for (int i = 0; i < ColorSetCount; ++i)
        ColorSetField(ColorSet, i) = ini->ReadInteger("ColorSet", std::string(ColorSetKeys[size_t(i)]),
                                                      ColorSetField(ColorSetKeyDefaults, i));
}

// Copies the 26 text colours by name, since the two types order and spell their fields differently
// (highlight goes to Hightlight, Snippet to snippet). The eight remaining fields, such as
// Nicklist, AViewer and OwnNick, have no counterpart assigned here and must be read from the
// TColorSet.
void ColorSetToColors(const TColorSet& Set, TColors& Colors)
{
    Colors.Wallops = Set.wallops;
    Colors.Part = Set.part;
    Colors.Info = Set.info;
    Colors.Action = Set.action;
    Colors.Topic = Set.topic;
    Colors.Join = Set.join;
    Colors.Normal = Set.normal;
    Colors.Nick = Set.nick;
    Colors.CTCP = Set.ctcp;
    Colors.Info2 = Set.info2;
    Colors.Info3 = Set.info3;
    Colors.Other = Set.other;
    Colors.Quit = Set.quit;
    Colors.Kick = Set.kick;
    Colors.Mode = Set.mode;
    Colors.Hightlight = Set.highlight;
    Colors.Notify = Set.notify;
    Colors.Notice = Set.notice;
    Colors.Own = Set.own;
    Colors.Invite = Set.invite;
    Colors.Whois = Set.whois;
    Colors.TimeStamp = Set.timestamp;
    Colors.Server = Set.server;
    Colors.Error = Set.error;
    Colors.DCC = Set.dcc;
    Colors.snippet = Set.Snippet;
}

// Wraps ColorToCode, which delivers its text through an output parameter, so that the code can be
// used directly in an expression.
std::string ColorToCodeText(TColor Color)
{
    std::string code;
    ColorToCode(Color, code);
    return code;
}

/*
 * The sample plug-in: sets every hook and writes a line for every call it
 * gets to the file KELVSAMPLE_LOG names (nothing when it is unset). Each
 * line starts with the plug-in's file name, so copies of it can share a log.
 *
 * Its answers come from the environment, read in Load:
 *   KELVSAMPLE_HOOKS    the hooks it sets: letters of "mtnc" (message,
 *                       transfer, numeric, command); default all; "keep"
 *                       leaves the hook block as it finds it
 *   KELVSAMPLE_NUMERIC  "372=1,375=2": what the numeric hook answers for a
 *                       numeric (0 for the others)
 *   KELVSAMPLE_COMMAND  "PRIVMSG=1": the same for commands
 *   KELVSAMPLE_EAT_KEY  a virtual-key code whose key-down the message hook
 *                       marks handled
 *   KELVSAMPLE_TEXTS    "long": fills the name buffer to its end with no
 *                       zero; "none": leaves every answer of Load unset
 *   KELVSAMPLE_CALL_OUT "1": Configure runs host function 23 (ExecuteLine)
 *                       with the line "unload" when the table offers it
 * Execute sets the message hook through the block's address kept from Load.
 *
 * When the table offers RegisterCommand, Load registers "/samplecmd". Its
 * callback logs "samplecmd server=<id> params=<args>" and acts on its
 * arguments:
 *   slots               calls all 25 host functions, logging each answer
 *   button STYLE TEXT   adds a toolbar button captioned TEXT with a glyph;
 *                       STYLE is "plain", "arrow", "combo", "comboarrow"
 *                       (each of those three asks for a drop-down menu) or
 *                       "nomenu" (an arrow asked for, a menu not)
 *   unbutton ID         removes that button
 *   menuadd N CAPTION   adds N items captioned CAPTION to the menu that
 *                       showed last, logging "menuadd added=<n>
 *                       refused=<n>" (the menu slots must be offered)
 *   menuclear           clears that menu, logging "menuclear answer=<n>"
 * A button's click logs "click id=<id>", its menu "menu menu=<id> id=<id>".
 *   table               logs "table slots=<n>": what HostTable was told
 *                       (-1 when it was not called)
 * When the client hands it the menu slots (through HostTable), a menu
 * about to show is rebuilt: cleared,
 * then "Item &one of <id>" (item id*100+1), a separator, "Checked two"
 * (id*100+2, checked) and "Greyed three" (id*100+3, disabled), logged as
 * "filled menu=<menu> cleared=<answer> at=<answers>". A chosen item logs
 * "item menu=<menu> item=<item>".
 *
 * Built without Configure (KV_SAMPLE_NO_CONFIGURE) it is a file the client
 * must refuse.
 */
#define _GNU_SOURCE
#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static FILE* logFile;
static const char anchor = 0; /* an address inside this file */
static char self[256] = "sample";
static int eatKey = -1;
static KvExecuteLine executeLine;
static KvHookBlock* hookBlock;
static int callOut;
static const char* numericAnswers;
static const char* commandAnswers;
static KvHostTable host;
static int tableSlots = -1; /* what HostTable was told; -1 when not called */
static int32_t lastMenu;    /* the menu that showed last */

static void Log(const char* format, ...)
{
    va_list args;
    if (!logFile)
        return;
    fprintf(logFile, "%s ", self);
    va_start(args, format);
    vfprintf(logFile, format, args);
    va_end(args);
    fputc('\n', logFile);
    fflush(logFile);
}

/* The answer a "key=value,key=value" list gives Key; 0 when none. */
static int AnswerOf(const char* list, const char* key)
{
    size_t length = strlen(key);
    const char* at = list;
    while (at && *at) {
        if (strncmp(at, key, length) == 0 && at[length] == '=')
            return atoi(at + length + 1);
        at = strchr(at, ',');
        if (at)
            ++at;
    }
    return 0;
}

static const char* Text(const char* s) { return s ? s : "(null)"; }

static void MessageHook(KvMessage* msg, int16_t* handled)
{
    Log("Message msg=0x%x wparam=%d lparam=%d window=%d handled=%d", (unsigned)msg->Message, (int)msg->WParam,
        (int)msg->LParam, (int)msg->Window, (int)*handled);
    if (msg->Message == KV_WM_KEYDOWN && msg->WParam == eatKey)
        *handled = 1;
}

static void TransferHook(const char* fileName, const char* peerName, int32_t fileSize, double time)
{
    Log("Transfer file=%s peer=%s size=%d time=%.6f", Text(fileName), Text(peerName), (int)fileSize, time);
}

static uint8_t NumericHook(int32_t server, int32_t numeric, const char* nick, const char* address,
                           const char* params)
{
    char key[16];
    snprintf(key, sizeof key, "%d", (int)numeric);
    Log("Numeric server=%d numeric=%d nick=%s address=%s params=%s", (int)server, (int)numeric, Text(nick),
        Text(address), Text(params));
    return (uint8_t)AnswerOf(numericAnswers, key);
}

static uint8_t CommandHook(int32_t server, const char* command, const char* nick, const char* address,
                           const char* params)
{
    Log("Command server=%d command=%s nick=%s address=%s params=%s", (int)server, Text(command), Text(nick),
        Text(address), Text(params));
    return (uint8_t)AnswerOf(commandAnswers, command ? command : "");
}

static int IsZero(const void* p, size_t n)
{
    const unsigned char* b = (const unsigned char*)p;
    size_t i;
    for (i = 0; i < n; ++i)
        if (b[i])
            return 0;
    return 1;
}

/* ---- the command and its buttons --------------------------------------- */

/* A 16x16 24-bit BMP file image: a blue square with a red diagonal on the
   transparent magenta. */
#define GLYPH_SIDE 16
#define GLYPH_ROW (GLYPH_SIDE * 3)
#define GLYPH_BYTES (14 + 40 + GLYPH_ROW * GLYPH_SIDE)
static unsigned char glyph[GLYPH_BYTES];

static void Put32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static const void* Glyph(void)
{
    int x, y;
    memset(glyph, 0, sizeof glyph);
    glyph[0] = 'B';
    glyph[1] = 'M';
    Put32(glyph + 2, GLYPH_BYTES);
    Put32(glyph + 10, 14 + 40);
    Put32(glyph + 14, 40);
    Put32(glyph + 18, GLYPH_SIDE);
    Put32(glyph + 22, GLYPH_SIDE);
    glyph[26] = 1;  /* planes */
    glyph[28] = 24; /* bits per pixel */
    Put32(glyph + 34, GLYPH_ROW * GLYPH_SIDE);
    for (y = 0; y < GLYPH_SIDE; ++y)
        for (x = 0; x < GLYPH_SIDE; ++x) {
            unsigned char* px = glyph + 54 + y * GLYPH_ROW + x * 3; /* blue, green, red */
            int inside = x >= 2 && x < 14 && y >= 2 && y < 14;
            if (inside && x == y) {
                px[0] = 0x00, px[1] = 0x00, px[2] = 0xD0;
            } else if (inside) {
                px[0] = 0xC0, px[1] = 0x60, px[2] = 0x10;
            } else {
                px[0] = 0xFF, px[1] = 0x00, px[2] = 0xFF;
            }
        }
    return glyph;
}

static void ButtonClick(int32_t id) { Log("click id=%d", (int)id); }

static void MenuItem(int32_t menu, int32_t item) { Log("item menu=%d item=%d", (int)menu, (int)item); }

static void FillMenu(int32_t menu, int32_t id)
{
    char caption[64];
    int cleared = host.ClearMenu(menu);
    int32_t at[4];
    snprintf(caption, sizeof caption, "Item &one of %d", (int)id);
    at[0] = host.AddMenuItem(menu, caption, id * 100 + 1, 0, MenuItem);
    at[1] = host.AddMenuItem(menu, "-", 0, 0, NULL);
    at[2] = host.AddMenuItem(menu, "Checked two", id * 100 + 2, KV_MENU_CHECKED, MenuItem);
    at[3] = host.AddMenuItem(menu, "Greyed three", id * 100 + 3, KV_MENU_DISABLED, MenuItem);
    Log("filled menu=%d cleared=%d at=%d,%d,%d,%d", (int)menu, cleared, (int)at[0], (int)at[1], (int)at[2],
        (int)at[3]);
}

static void ButtonMenu(int32_t menu, int32_t id)
{
    Log("menu menu=%s id=%d", menu > 0 ? "set" : "none", (int)id);
    lastMenu = menu;
    if (host.ClearMenu && host.AddMenuItem)
        FillMenu(menu, id);
}

static void MenuAdd(const char* args)
{
    const char* caption = strchr(args, ' ');
    int n = atoi(args), added = 0, refused = 0, i;
    for (i = 0; i < n; ++i) {
        if (host.AddMenuItem(lastMenu, caption ? caption + 1 : "", 1000 + i, 0, MenuItem))
            ++added;
        else
            ++refused;
    }
    Log("menuadd added=%d refused=%d", added, refused);
}

static void AddButton(const char* args)
{
    char style[16] = "";
    const char* caption = strchr(args, ' ');
    int32_t menu, id;
    int combo, arrow;
    size_t n = caption ? (size_t)(caption - args) : strlen(args);
    if (n >= sizeof style)
        n = sizeof style - 1;
    memcpy(style, args, n);
    style[n] = 0;
    caption = caption ? caption + 1 : "";
    combo = strncmp(style, "combo", 5) == 0;
    arrow = strstr(style, "arrow") != NULL || strcmp(style, "nomenu") == 0;
    /* A handle is a positive id, so a negative value cannot be mistaken for one. */
    menu = strcmp(style, "nomenu") == 0 || strcmp(style, "plain") == 0 ? -7 : 0;
    id = host.AddToolbarButton(ButtonClick, ButtonMenu, caption, "A sample button", Glyph(), &menu,
                               (int16_t)combo, (int16_t)arrow, 0);
    Log("button id=%d menu=%s", (int)id, menu == -7 ? "kept" : menu > 0 ? "set" : "none");
}

/* A text with its line breaks shown. */
static const char* Escaped(const char* s)
{
    static char out[1024];
    size_t o = 0;
    for (; s && *s && o + 3 < sizeof out; ++s) {
        if (*s == '\r' || *s == '\n') {
            out[o++] = '\\';
            out[o++] = *s == '\r' ? 'r' : 'n';
        } else
            out[o++] = *s;
    }
    out[o] = 0;
    return out;
}

static void SampleCommand(int32_t server, const char* params);

/* Every host function once, in slot order, each answer logged. */
static void RunSlots(int32_t server)
{
    char nick[64], line[160];
    const char *font, *fallback, *caption, *ini, *host2;
    int32_t id, menu = 0;

    snprintf(nick, sizeof nick, "%s", host.GetServerNick(server));
    snprintf(line, sizeof line, "PRIVMSG %s :slot 0", nick);
    host.SendRaw(server, line, 0);
    snprintf(line, sizeof line, "PRIVMSG %s :slot 0 to all", nick);
    host.SendRaw(0, line, 1);
    Log("slot 0 sent");
    host.SetStatusText("sample status");
    Log("slot 1 done");
    host2 = host.GetServerHost(server);
    Log("slot 2 host=%s unknown=%s", host2, host.GetServerHost(999999));
    host.RegisterCommand("samplecmd2", SampleCommand);
    Log("slot 3 done");
    font = host.GetMainFontName();
    Log("slot 4 font=%s", font);
    fallback = host.GetDefaultFontName();
    Log("slot 5 default=%s shared=%d", fallback, fallback == font);
    host.EchoActive("sample echo", 0x100 | 21);
    Log("slot 6 done");
    host.ShowUsage("samplecmd", "<what>");
    Log("slot 7 done");
    Log("slot 8 answer=%d", (int)host.Reserved());
    Log("slot 9 state=%d none=%d unknown=%d", (int)host.GetServerState(server), (int)host.GetServerState(0),
        (int)host.GetServerState(999999));
    caption = host.GetMainCaption();
    Log("slot 10 caption=%s", caption);
    host.SetMainCaption("Sample Caption");
    Log("slot 11 caption=%s", host.GetMainCaption());
    id = host.AddToolbarButton(ButtonClick, ButtonMenu, "Slots", "first hint", NULL, &menu, 1, 0, 0);
    Log("slot 12 id=%d menu=%s", (int)id, menu > 0 ? "set" : "none");
    host.UnregisterCommand("samplecmd3"); /* never registered */
    Log("slot 13 done");
    host.SetButtonHint(id, "second hint");
    Log("slot 14 done");
    caption = host.GetMainCaption();
    ini = host.GetMainIniFile();
    /* One buffer: the caption's text is gone, the path is in its place. */
    Log("slot 15 ini=%s shared=%d", ini, ini == caption);
    host.RemoveToolbarButton(id);
    Log("slot 16 done");
    Log("slot 17 profile=%s", host.GetActiveProfileFile());
    Log("slot 18 profile=%s", host.GetCurrentProfileFile());
    Log("slot 19 window=%s", host.GetActiveWindowName());
    host.SendPrivMsg(server, nick, "slot 20");
    Log("slot 20 sent");
    Log("slot 21 server=%s", host.GetActiveServer() == server ? "same" : "other");
    Log("slot 22 nick=%s", host.GetServerNick(server));
    host.ExecuteLine(server, "/SAMPLECMD2 from slot 23");
    Log("slot 23 done");
    Log("slot 24 channels=%s none=[%s]", Escaped(host.GetServerChannels(server)), host.GetServerChannels(0));
    Log("slot 2 again=%s kept=%d", host2, host.GetServerHost(server) == host2);
    host.UnregisterCommand("samplecmd2");
    host.ExecuteLine(server, "/samplecmd2 gone");
    Log("slot 13 again done");
}

static void SampleCommand(int32_t server, const char* params)
{
    Log("samplecmd server=%d params=%s", (int)server, Text(params));
    if (!params)
        return;
    if (strcmp(params, "slots") == 0 && host.GetServerNick)
        RunSlots(server);
    else if (strncmp(params, "button ", 7) == 0 && host.AddToolbarButton)
        AddButton(params + 7);
    else if (strncmp(params, "unbutton ", 9) == 0 && host.RemoveToolbarButton)
        host.RemoveToolbarButton(atoi(params + 9));
    else if (strncmp(params, "menuadd ", 8) == 0 && host.AddMenuItem)
        MenuAdd(params + 8);
    else if (strcmp(params, "table") == 0)
        Log("table slots=%d", tableSlots);
    else if (strcmp(params, "menuclear") == 0 && host.ClearMenu)
        Log("menuclear answer=%d", (int)host.ClearMenu(lastMenu));
}

/* The whole table, before Load: the slots past Load's arguments. */
void HostTable(const KvHostTable* Table, int32_t Slots)
{
    int n = Slots < KV_HOST_TABLE_SLOTS ? (int)Slots : KV_HOST_TABLE_SLOTS;
    tableSlots = (int)Slots;
    memset(&host, 0, sizeof host);
    if (Table && n > 0)
        memcpy(&host, Table, (size_t)n * sizeof(void (*)(void)));
}

void Load(int32_t HostWindow, KvSendRaw SendRaw, KvSetStatusText SetStatusText, KvGetServerHost GetServerHost,
          KvRegisterCommand RegisterCommand, KvGetMainFontName GetMainFontName,
          KvGetDefaultFontName GetDefaultFontName, KvEchoActive EchoActive, KvShowUsage ShowUsage,
          KvReserved Reserved, KvGetServerState GetServerState, KvGetMainCaption GetMainCaption,
          KvSetMainCaption SetMainCaption, KvAddToolbarButton AddToolbarButton,
          KvUnregisterCommand UnregisterCommand, KvSetButtonHint SetButtonHint, KvGetMainIniFile GetMainIniFile,
          KvRemoveToolbarButton RemoveToolbarButton, KvGetActiveProfileFile GetActiveProfileFile,
          KvGetCurrentProfileFile GetCurrentProfileFile, KvGetActiveWindowName GetActiveWindowName,
          KvSendPrivMsg SendPrivMsg, KvGetActiveServer GetActiveServer, KvGetServerNick GetServerNick,
          KvExecuteLine ExecuteLine, KvGetServerChannels GetServerChannels, KvHookBlock* Hooks, char* Name,
          char* Caption, char* Hint, uint8_t* HasMenuItem, uint8_t* CanConfigure, KvGuid* Guid)
{
    static const KvGuid guid = {0x6b656c76, 0x6172, 0x6e20, {0x73, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x00, 0x01}};
    const char* hooks = getenv("KELVSAMPLE_HOOKS");
    const char* texts = getenv("KELVSAMPLE_TEXTS");
    const char* logName = getenv("KELVSAMPLE_LOG");
    const char* eat = getenv("KELVSAMPLE_EAT_KEY");
    const char* out = getenv("KELVSAMPLE_CALL_OUT");
    Dl_info info;
    int offered = 0, i;
    int zeroed;

    if (dladdr(&anchor, &info) && info.dli_fname) {
        /* Loaded through its descriptor: the link names the file. */
        char real[4096];
        const char* name = info.dli_fname;
        const ssize_t n = strncmp(name, "/proc/self/fd/", 14) == 0 ? readlink(name, real, sizeof real - 1) : -1;
        const char* slash;
        if (n > 0) {
            real[n] = 0;
            name = real;
        }
        slash = strrchr(name, '/');
        snprintf(self, sizeof self, "%.255s", slash ? slash + 1 : name);
    }
    if (logName && *logName && !logFile)
        logFile = fopen(logName, "a");
    numericAnswers = getenv("KELVSAMPLE_NUMERIC");
    commandAnswers = getenv("KELVSAMPLE_COMMAND");
    eatKey = eat ? atoi(eat) : -1;
    callOut = out && strcmp(out, "1") == 0;
    executeLine = ExecuteLine;
    hookBlock = Hooks;
    host.SendRaw = SendRaw;
    host.SetStatusText = SetStatusText;
    host.GetServerHost = GetServerHost;
    host.RegisterCommand = RegisterCommand;
    host.GetMainFontName = GetMainFontName;
    host.GetDefaultFontName = GetDefaultFontName;
    host.EchoActive = EchoActive;
    host.ShowUsage = ShowUsage;
    host.Reserved = Reserved;
    host.GetServerState = GetServerState;
    host.GetMainCaption = GetMainCaption;
    host.SetMainCaption = SetMainCaption;
    host.AddToolbarButton = AddToolbarButton;
    host.UnregisterCommand = UnregisterCommand;
    host.SetButtonHint = SetButtonHint;
    host.GetMainIniFile = GetMainIniFile;
    host.RemoveToolbarButton = RemoveToolbarButton;
    host.GetActiveProfileFile = GetActiveProfileFile;
    host.GetCurrentProfileFile = GetCurrentProfileFile;
    host.GetActiveWindowName = GetActiveWindowName;
    host.SendPrivMsg = SendPrivMsg;
    host.GetActiveServer = GetActiveServer;
    host.GetServerNick = GetServerNick;
    host.ExecuteLine = ExecuteLine;
    host.GetServerChannels = GetServerChannels;

    const int present[KV_HOST_FUNCTION_COUNT] = {
        SendRaw != NULL, SetStatusText != NULL, GetServerHost != NULL, RegisterCommand != NULL,
        GetMainFontName != NULL, GetDefaultFontName != NULL, EchoActive != NULL, ShowUsage != NULL,
        Reserved != NULL, GetServerState != NULL, GetMainCaption != NULL, SetMainCaption != NULL,
        AddToolbarButton != NULL, UnregisterCommand != NULL, SetButtonHint != NULL, GetMainIniFile != NULL,
        RemoveToolbarButton != NULL, GetActiveProfileFile != NULL, GetCurrentProfileFile != NULL,
        GetActiveWindowName != NULL, SendPrivMsg != NULL, GetActiveServer != NULL, GetServerNick != NULL,
        ExecuteLine != NULL, GetServerChannels != NULL};
    for (i = 0; i < KV_HOST_FUNCTION_COUNT; ++i)
        offered += present[i];

    zeroed = IsZero(Hooks, sizeof *Hooks) && IsZero(Name, KV_TEXT_BUFFER_SIZE) &&
             IsZero(Caption, KV_TEXT_BUFFER_SIZE) && IsZero(Hint, KV_TEXT_BUFFER_SIZE) && *HasMenuItem == 0 &&
             *CanConfigure == 0 && IsZero(Guid, sizeof *Guid);
    Log("Load host=%d functions=%d answers=%s", (int)HostWindow, offered, zeroed ? "zeroed" : "dirty");
    if (RegisterCommand)
        RegisterCommand("samplecmd", SampleCommand);

    if (!hooks || strcmp(hooks, "keep") != 0) {
        if (!hooks)
            hooks = "mtnc";
        Hooks->MessageHook = strchr(hooks, 'm') ? MessageHook : NULL;
        Hooks->TransferHook = strchr(hooks, 't') ? TransferHook : NULL;
        Hooks->NumericHook = strchr(hooks, 'n') ? NumericHook : NULL;
        Hooks->CommandHook = strchr(hooks, 'c') ? CommandHook : NULL;
    }
    if (texts && strcmp(texts, "none") == 0)
        return;
    if (texts && strcmp(texts, "long") == 0)
        memset(Name, 'N', KV_TEXT_BUFFER_SIZE);
    else
        snprintf(Name, KV_TEXT_BUFFER_SIZE, "Kelvarn Sample");
    snprintf(Caption, KV_TEXT_BUFFER_SIZE, "Sample Plugin");
    snprintf(Hint, KV_TEXT_BUFFER_SIZE, "Logs every call it gets");
    *HasMenuItem = 1;
    *CanConfigure = 1;
    *Guid = guid;
}

void Execute(void)
{
    Log("Execute");
    if (hookBlock)
        hookBlock->MessageHook = MessageHook;
}

void ShowAbout(void) { Log("ShowAbout"); }

void Unload(void)
{
    Log("Unload");
    hookBlock = NULL;
    /* A library the loader keeps starts over at its next Load. */
    memset(&host, 0, sizeof host);
    tableSlots = -1;
    lastMenu = 0;
    if (logFile)
        fclose(logFile);
    logFile = NULL;
}

#ifndef KV_SAMPLE_NO_CONFIGURE
void Configure(void)
{
    Log("Configure begin");
    if (callOut && executeLine)
        executeLine(0, "unload");
    Log("Configure end");
}
#endif

int32_t Converse(int32_t Code, void** Data)
{
    const void* block = Data ? *Data : NULL;
    switch (Code) {
    case KV_CV_INPUTKEYPRESS: {
        const KvInputKeyPress* k = (const KvInputKeyPress*)block;
        Log("Converse %d char=%d window=%d control=%d shift=%d handled=%d", (int)Code, (int)k->Char,
            (int)k->Window, (int)k->Control, (int)k->Shift, (int)k->Handled);
        break;
    }
    case KV_CV_INPUTKEYDOWN: {
        const KvInputKeyDown* k = (const KvInputKeyDown*)block;
        Log("Converse %d key=%d window=%d control=%d shift=%d handled=%d", (int)Code, (int)k->Key,
            (int)k->Window, (int)k->Control, (int)k->Shift, (int)k->Handled);
        break;
    }
    case KV_CV_DCCSENDDONE: {
        const KvDccSendDone* d = (const KvDccSendDone*)block;
        Log("Converse %d nick=%s path=%s size=%u speed=%u", (int)Code, Text(d->Nick), Text(d->Path),
            (unsigned)d->FileSize, (unsigned)d->Speed);
        break;
    }
    default: Log("Converse %d cell=%s", (int)Code, block ? "set" : "null"); break;
    }
    return 0;
}

/*
 * kelvplugin.h - the interface between Kelvarn and its plug-ins (C99).
 *
 * A plug-in is a shared object (".so") in the client's Plugins folder. It
 * exports, with C linkage and these exact names:
 *
 *   Load, Execute, ShowAbout, Unload, Configure   required
 *   Converse, HostTable                          optional
 *
 * A file that lacks one of the required exports is not loaded. Every export
 * and every hook is called on the client's main thread, in the platform's C
 * calling convention, with its arguments in the order given here.
 *
 * Handles. Windows, connections and menus are named by positive 32-bit
 * ids of the client's handle table, never by addresses; 0 names none, and
 * an id whose object is gone finds nothing. A menu id is opaque: the
 * plug-in's menu callback gets it when that menu is about to show. A glyph
 * is the address of a BMP file image in memory ("BM" first); its size is
 * read from its file header and must not exceed KV_GLYPH_MAX_BYTES, nor
 * the picture KV_GLYPH_MAX_SIDE pixels a side; the client copies it, so
 * the plug-in keeps its own. Magenta (0xFF00FF) pixels are transparent.
 * Texts are zero-terminated UTF-8.
 *
 * Faults. The client catches C++ exceptions that leave an export, a hook or
 * a callback, reports them and goes on with the next plug-in. A hook (or
 * Converse) that keeps throwing is reported once; its later failures are
 * counted, not shown. A crash inside
 * a plug-in (a bad pointer, an abort, a stack overflow) cannot be contained
 * on Linux: it ends the client. A plug-in that does not trust its own code
 * should keep it in a process of its own.
 *
 * Loading. The client opens the file once, checks it and its folders and
 * loads it through that descriptor with RTLD_NOW | RTLD_LOCAL, so the
 * loader (dladdr's dli_fname) names it "/proc/self/fd/N": a plug-in that
 * looks for files beside its own takes realpath() of that name. It takes only
 * exports defined in the file itself (not in a library it links), zeroes
 * the hook block, the three text buffers, both flag bytes and the GUID, and
 * calls Load. When Load throws, the file is closed again at once without a
 * call to Unload. Unload is called before the file is closed; a plug-in
 * asked to unload while one of its own calls runs is unloaded when that
 * call has returned.
 */
#ifndef KELVPLUGIN_H
#define KELVPLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__cplusplus)
#define KV_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#else
#define KV_STATIC_ASSERT(cond, name) typedef char kv_static_assert_##name[(cond) ? 1 : -1]
#endif

/* Size of each text buffer Load fills: at most 256 characters and a zero.
   The client reads no further than the buffer's end. */
#define KV_TEXT_BUFFER_SIZE 257

/* ---- identity ------------------------------------------------------------ */

/* The standard GUID layout: 16 bytes, little-endian fields. */
typedef struct KvGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} KvGuid;
KV_STATIC_ASSERT(sizeof(KvGuid) == 16, guid_size);
KV_STATIC_ASSERT(offsetof(KvGuid, Data2) == 4, guid_data2);
KV_STATIC_ASSERT(offsetof(KvGuid, Data3) == 6, guid_data3);
KV_STATIC_ASSERT(offsetof(KvGuid, Data4) == 8, guid_data4);

/* ---- the message hook ------------------------------------------------------ */

/* One input event of the client's event loop, in window-message terms:
   28 bytes, seven 32-bit fields in this order. Changes a hook makes to it
   are not taken back. */
typedef struct KvMessage {
    int32_t Window;  /* id of the window the event is for (its chat window,
                        else the main window) */
    int32_t LParam;  /* mouse: x in the low, y in the high 16 bits (window
                        coordinates; wheel: screen); keys: repeat count in
                        bits 0-15, bit 30 auto-repeat, bit 31 key up */
    uint32_t Message; /* KV_WM_... */
    uint32_t Time;   /* milliseconds of the event's time stamp */
    int32_t WParam;  /* keys: the virtual-key code; mouse: KV_MK_... bits
                        (wheel: the delta, 120 a notch, in the high 16 bits);
                        timer: the timer's id */
    int32_t CursorX; /* cursor position on the screen */
    int32_t CursorY;
} KvMessage;
KV_STATIC_ASSERT(sizeof(KvMessage) == 28, message_size);
KV_STATIC_ASSERT(offsetof(KvMessage, LParam) == 4, message_lparam);
KV_STATIC_ASSERT(offsetof(KvMessage, Message) == 8, message_number);
KV_STATIC_ASSERT(offsetof(KvMessage, Time) == 12, message_time);
KV_STATIC_ASSERT(offsetof(KvMessage, WParam) == 16, message_wparam);
KV_STATIC_ASSERT(offsetof(KvMessage, CursorX) == 20, message_x);
KV_STATIC_ASSERT(offsetof(KvMessage, CursorY) == 24, message_y);

/* The events the message hook sees. */
#define KV_WM_TIMER 0x0113
#define KV_WM_KEYDOWN 0x0100
#define KV_WM_KEYUP 0x0101
#define KV_WM_SYSKEYDOWN 0x0104 /* a key with Alt held */
#define KV_WM_SYSKEYUP 0x0105
#define KV_WM_MOUSEMOVE 0x0200
#define KV_WM_LBUTTONDOWN 0x0201
#define KV_WM_LBUTTONUP 0x0202
#define KV_WM_LBUTTONDBLCLK 0x0203
#define KV_WM_RBUTTONDOWN 0x0204
#define KV_WM_RBUTTONUP 0x0205
#define KV_WM_RBUTTONDBLCLK 0x0206
#define KV_WM_MBUTTONDOWN 0x0207
#define KV_WM_MBUTTONUP 0x0208
#define KV_WM_MBUTTONDBLCLK 0x0209
#define KV_WM_MOUSEWHEEL 0x020A

#define KV_MK_LBUTTON 0x01
#define KV_MK_RBUTTON 0x02
#define KV_MK_SHIFT 0x04
#define KV_MK_CONTROL 0x08
#define KV_MK_MBUTTON 0x10

/* ---- hooks ------------------------------------------------------------------ */

/* Slot 0. *Handled is 0 on entry; a non-zero value on return makes the
   client drop the event. */
typedef void (*KvMessageHook)(KvMessage* Msg, int16_t* Handled);
/* Slot 1: a DCC send or receive completed. FileSize is the file's size
   (INT32_MAX when larger, 0 when it cannot be read); Time is the local
   date and time in days since 30 December 1899. */
typedef void (*KvTransferHook)(const char* FileName, const char* PeerName, int32_t FileSize, double Time);
/* Slot 2: every numeric reply, after the client's filters. Answering
   exactly 1 claims the line: the script event and the client's own
   handling of it are skipped. Every other value leaves it. */
typedef uint8_t (*KvNumericHook)(int32_t Server, int32_t Numeric, const char* Nick, const char* Address,
                                 const char* Params);
/* Slot 3: every one of the client's known commands (PRIVMSG, JOIN, ...);
   exactly 1 claims it, as for numerics. */
typedef uint8_t (*KvCommandHook)(int32_t Server, const char* Command, const char* Nick, const char* Address,
                                 const char* Params);

/* The hook block Load receives. It lives in the client's record of the
   plug-in until the plug-in is unloaded, so a plug-in may keep its address
   and change its hooks later. A null slot is not called. The client clears
   it before each Load. */
typedef struct KvHookBlock {
    KvMessageHook MessageHook;
    KvTransferHook TransferHook;
    KvNumericHook NumericHook;
    KvCommandHook CommandHook;
} KvHookBlock;
KV_STATIC_ASSERT(sizeof(KvHookBlock) == 4 * sizeof(void (*)(void)), hook_block_size);
KV_STATIC_ASSERT(offsetof(KvHookBlock, TransferHook) == 1 * sizeof(void (*)(void)), hook_slot1);
KV_STATIC_ASSERT(offsetof(KvHookBlock, NumericHook) == 2 * sizeof(void (*)(void)), hook_slot2);
KV_STATIC_ASSERT(offsetof(KvHookBlock, CommandHook) == 3 * sizeof(void (*)(void)), hook_slot3);

/* ---- host functions -------------------------------------------------------- */

/* The callbacks a plug-in hands in. */
typedef void (*KvCommandCallback)(int32_t Server, const char* Params);
typedef void (*KvButtonClick)(int32_t Id);
typedef void (*KvButtonMenu)(int32_t Menu, int32_t Id);
/* A click on an item a plug-in put in a button's menu (slot 25). */
typedef void (*KvMenuItemClick)(int32_t Menu, int32_t Item);

#define KV_GLYPH_MAX_BYTES (1u << 20)
#define KV_GLYPH_MAX_SIDE 256

/* The functions a plug-in may call: the 25 Load hands in (arguments 2 to
   26, slot 0 first) and the later slots of the table the optional export
   HostTable gets (see there). A slot the client does not offer is null: test a
   slot before calling it. Main thread only: call them from inside the
   client's calls of the plug-in (Load, a hook, a callback ...). A call from
   another thread is refused: it does nothing and gives the function's empty
   answer (below), so a plug-in's own threads must hand their work to one of
   those calls. Commands and
   buttons are recorded with the plug-in whose call added them and go when
   it is unloaded.

   Connection ids come from the hooks, the command callback or
   GetActiveServer; an id of no live connection acts as 0 (none). A fault
   inside a function is reported by the client and gives its empty answer
   ("" or 0; -1 for GetServerState).

   Texts returned: GetServerHost answers a copy kept per connection that
   stays until GetServerHost is called again for it. The others that
   answer a text (GetMainFontName, GetDefaultFontName, GetMainCaption,
   GetMainIniFile, GetActiveProfileFile, GetCurrentProfileFile,
   GetActiveWindowName, GetServerNick, GetServerChannels) share one buffer:
   a text stays valid until the next of them answers: copy what you keep.
   Their "" answers (and GetDefaultFontName's "MS Sans Serif") are
   constants that leave the buffer as it is. */
/*  0: Line to Server, or (ToAll non-zero) to every connection; nothing
       to a disconnected one. */
typedef void (*KvSendRaw)(int32_t Server, const char* Line, int16_t ToAll);
/*  1: the main window's status-bar text (cleared again after a while). */
typedef void (*KvSetStatusText)(const char* Text);
/*  2: the server host name the connection uses; "" for none. */
typedef const char* (*KvGetServerHost)(int32_t Server);
/*  3: a slash command: "/Name args" calls Callback (connection, args)
       before script procedures and built-in commands. A name registered
       again (in any letter case) gets the new callback. */
typedef void (*KvRegisterCommand)(const char* Name, KvCommandCallback Callback);
/*  4: the main window's font. */
typedef const char* (*KvGetMainFontName)(void);
/*  5: "Verdana" when that font is installed, else "MS Sans Serif". */
typedef const char* (*KvGetDefaultFontName)(void);
/*  6: prints Text, time-stamped, in the active chat window; the low byte
       of LineType is the line type (beyond the last known: normal). */
typedef void (*KvEchoActive)(const char* Text, int32_t LineType);
/*  7: prints "* /Name Usage" in the active chat window. */
typedef void (*KvShowUsage)(const char* Name, const char* Usage);
/*  8: reserved; answers -1. */
typedef int32_t (*KvReserved)(void);
/*  9: 0 disconnected, 1 connecting, -1 any other state or no connection. */
typedef int32_t (*KvGetServerState)(int32_t Server);
/* 10 and 11: the main window's caption (11 sets the program's title too). */
typedef const char* (*KvGetMainCaption)(void);
typedef void (*KvSetMainCaption)(const char* Text);
/* 12: a button on the main toolbar; answers its id (counting from 1, never
       reused; 0 when none was made). OnClick gets the id on a click. *Menu
       holding 0 asks for a drop-down menu: its id is written back, and
       OnMenu (menu id, button id) is called each time it is about to
       show; another value (or a null Menu) gives none. DropdownCombo makes
       a split button; DropdownArrow (without it) shows the menu's arrow.
       Bitmap: a glyph, see Handles; null for none. Reserved: pass 0. */
typedef int32_t (*KvAddToolbarButton)(KvButtonClick OnClick, KvButtonMenu OnMenu, const char* Caption,
                                      const char* Hint, const void* Bitmap, int32_t* Menu, int16_t DropdownCombo,
                                      int16_t DropdownArrow, int32_t Reserved);
/* 13: removes the command of that name; none, no effect. */
typedef void (*KvUnregisterCommand)(const char* Name);
/* 14: the button's hint; an unknown id, no effect. */
typedef void (*KvSetButtonHint)(int32_t Id, const char* Text);
/* 15: the program file's path with ".ini" for its extension. */
typedef const char* (*KvGetMainIniFile)(void);
/* 16: removes the button; an unknown id, no effect. */
typedef void (*KvRemoveToolbarButton)(int32_t Id);
/* 17: the profile file of the active window's connection; "" for none. */
typedef const char* (*KvGetActiveProfileFile)(void);
/* 18: the current profile's file. */
typedef const char* (*KvGetCurrentProfileFile)(void);
/* 19: the active chat window's name (channel or nick); "" for none. */
typedef const char* (*KvGetActiveWindowName)(void);
/* 20: "PRIVMSG Target :Text" on the connection; nothing is printed. */
typedef void (*KvSendPrivMsg)(int32_t Server, const char* Target, const char* Text);
/* 21: the connection of the active window; 0 for none. */
typedef int32_t (*KvGetActiveServer)(void);
/* 22: the nick set in the connection's profile; "" for none. */
typedef const char* (*KvGetServerNick)(int32_t Server);
/* 23: runs Line as if typed on the connection (plug-in command, script
       procedure, built-in command, else sent as it stands); nothing
       without a connection. */
typedef void (*KvExecuteLine)(int32_t Server, const char* Line);
/* 24: the connection's channels, each followed by CR LF; "" for none. */
typedef const char* (*KvGetServerChannels)(int32_t Server);

/* Menus. A plug-in fills the drop-down menu of its own button (slot 12)
   with these two, usually from its OnMenu callback: ClearMenu, then
   AddMenuItem for each item, so the menu is rebuilt each time it shows.
   They stand in for the system's menu calls (appending to a menu handle,
   and the command message its items send) and come in the extended table
   only (see HostTable below). Only the plug-in that added the button may
   change its menu; a menu id of a button that is gone, of another
   plug-in's button or of no menu finds nothing and the call answers 0. */
#define KV_MENU_DISABLED 0x01 /* the item shows greyed and cannot be chosen */
#define KV_MENU_CHECKED 0x02  /* the item shows a check mark */
/* At most this many items (separators included) in one menu; more are
   refused. */
#define KV_MENU_MAX_ITEMS 64
/* Captions are cut at their first line break and to this many bytes
   (never inside a UTF-8 character). */
#define KV_MENU_CAPTION_MAX 256
/* 25: appends an item to the menu: Caption ("&" marks the access key; "-"
       gives a separator, for which Item, Flags and OnClick do not count),
       Item any number the plug-in chooses, Flags of KV_MENU_... (others
       are ignored). Choosing the item calls OnClick (Menu, Item) on the
       main thread when OnClick is not null. Answers the item's position
       in the menu, counting from 1; 0 when refused (no such menu, not the
       caller's, or KV_MENU_MAX_ITEMS items in it already). */
typedef int32_t (*KvAddMenuItem)(int32_t Menu, const char* Caption, int32_t Item, int32_t Flags,
                                 KvMenuItemClick OnClick);
/* 26: removes every item of the menu; answers 1, or 0 when refused as
       for slot 25. */
typedef int32_t (*KvClearMenu)(int32_t Menu);

/* The functions Load hands in: slots 0 to 24. */
#define KV_HOST_FUNCTION_COUNT 25
/* The slots of the extended table the client fills (HostTable below). */
#define KV_HOST_TABLE_SLOTS 27

/* The table in slot order, as the client keeps it. Slots 0 to 24 are the
   arguments of Load; the later ones reach a plug-in only through its
   optional HostTable export. Later clients add slots only at the end:
   fill a table of your own by member name or zero it first. */
typedef struct KvHostTable {
    KvSendRaw SendRaw;                           /*  0 */
    KvSetStatusText SetStatusText;               /*  1 */
    KvGetServerHost GetServerHost;               /*  2 */
    KvRegisterCommand RegisterCommand;           /*  3 */
    KvGetMainFontName GetMainFontName;           /*  4 */
    KvGetDefaultFontName GetDefaultFontName;     /*  5 */
    KvEchoActive EchoActive;                     /*  6 */
    KvShowUsage ShowUsage;                       /*  7 */
    KvReserved Reserved;                         /*  8 */
    KvGetServerState GetServerState;             /*  9 */
    KvGetMainCaption GetMainCaption;             /* 10 */
    KvSetMainCaption SetMainCaption;             /* 11 */
    KvAddToolbarButton AddToolbarButton;         /* 12 */
    KvUnregisterCommand UnregisterCommand;       /* 13 */
    KvSetButtonHint SetButtonHint;               /* 14 */
    KvGetMainIniFile GetMainIniFile;             /* 15 */
    KvRemoveToolbarButton RemoveToolbarButton;   /* 16 */
    KvGetActiveProfileFile GetActiveProfileFile; /* 17 */
    KvGetCurrentProfileFile GetCurrentProfileFile; /* 18 */
    KvGetActiveWindowName GetActiveWindowName;   /* 19 */
    KvSendPrivMsg SendPrivMsg;                   /* 20 */
    KvGetActiveServer GetActiveServer;           /* 21 */
    KvGetServerNick GetServerNick;               /* 22 */
    KvExecuteLine ExecuteLine;                   /* 23 */
    KvGetServerChannels GetServerChannels;       /* 24 */
    KvAddMenuItem AddMenuItem;                   /* 25 */
    KvClearMenu ClearMenu;                       /* 26 */
} KvHostTable;
KV_STATIC_ASSERT(sizeof(KvHostTable) == KV_HOST_TABLE_SLOTS * sizeof(void (*)(void)), host_table_size);
KV_STATIC_ASSERT(offsetof(KvHostTable, GetServerChannels) == 24 * sizeof(void (*)(void)), host_table_slot24);
KV_STATIC_ASSERT(offsetof(KvHostTable, AddMenuItem) == 25 * sizeof(void (*)(void)), host_table_slot25);
KV_STATIC_ASSERT(offsetof(KvHostTable, ClearMenu) == 26 * sizeof(void (*)(void)), host_table_slot26);

/* ---- exports ------------------------------------------------------------------ */

/* Load: HostWindow is the id of the client's main window; then the 25 host
   functions; then the hook block and the plug-in's answers: its name,
   menu caption and hint (each a zeroed buffer of KV_TEXT_BUFFER_SIZE bytes),
   whether it wants a run-menu item and whether it has a settings dialog
   (non-zero: yes), and its GUID. Called once per load; a plug-in that
   throws is not loaded. */
typedef void (*KvLoadProc)(int32_t HostWindow, KvSendRaw SendRaw, KvSetStatusText SetStatusText,
                           KvGetServerHost GetServerHost, KvRegisterCommand RegisterCommand,
                           KvGetMainFontName GetMainFontName, KvGetDefaultFontName GetDefaultFontName,
                           KvEchoActive EchoActive, KvShowUsage ShowUsage, KvReserved Reserved,
                           KvGetServerState GetServerState, KvGetMainCaption GetMainCaption,
                           KvSetMainCaption SetMainCaption, KvAddToolbarButton AddToolbarButton,
                           KvUnregisterCommand UnregisterCommand, KvSetButtonHint SetButtonHint,
                           KvGetMainIniFile GetMainIniFile, KvRemoveToolbarButton RemoveToolbarButton,
                           KvGetActiveProfileFile GetActiveProfileFile,
                           KvGetCurrentProfileFile GetCurrentProfileFile,
                           KvGetActiveWindowName GetActiveWindowName, KvSendPrivMsg SendPrivMsg,
                           KvGetActiveServer GetActiveServer, KvGetServerNick GetServerNick,
                           KvExecuteLine ExecuteLine, KvGetServerChannels GetServerChannels,
                           KvHookBlock* Hooks, char* Name, char* Caption, char* Hint, uint8_t* HasMenuItem,
                           uint8_t* CanConfigure, KvGuid* Guid);
/* Execute (its run-menu item), ShowAbout (its Help > Plugins item),
   Unload (before the file is closed) and Configure (its settings dialog). */
typedef void (*KvVoidProc)(void);
/* HostTable: called, when the plug-in exports it, right before Load
   (after the hook block and the buffers are zeroed) with the client's
   whole table and the number of its slots that hold functions, from slot
   0 on (KV_HOST_TABLE_SLOTS of this header, more in a later client). The
   table is valid during the call only: copy the first Slots slots, at
   most as many as your own KvHostTable holds; a slot you do not get stays
   null. A client without this export's support never calls it. A
   HostTable that throws fails the load as Load would. */
typedef void (*KvHostTableProc)(const KvHostTable* Table, int32_t Slots);
/* Converse: Data is the address of a pointer-sized cell that holds the
   address of the notification's block (or null); the block is valid only
   during the call. The result is ignored. */
typedef int32_t (*KvConverseProc)(int32_t Code, void** Data);

/* ---- Converse notifications ------------------------------------------------- */

#define KV_CV_SETTINGSCHANGED 0x9083 /* the options were applied; the cell holds null */
#define KV_CV_INPUTKEYPRESS 0x9087   /* KvInputKeyPress */
#define KV_CV_INPUTKEYDOWN 0x908B    /* KvInputKeyDown */
#define KV_CV_DCCSENDDONE 0x908F     /* KvDccSendDone */
#define KV_CV_TREECLICK 0x9093       /* a group node of the server tree; the cell holds null */

/* The shift state of the key blocks. */
#define KV_SS_SHIFT 0x01
#define KV_SS_ALT 0x02
#define KV_SS_CTRL 0x04
#define KV_SS_LEFT 0x08
#define KV_SS_RIGHT 0x10
#define KV_SS_MIDDLE 0x20
#define KV_SS_DOUBLE 0x40

#pragma pack(push, 1)
/* A character typed in a chat window's input line, before the line takes
   it. Set Handled non-zero to consume the key. Char is the character when
   it is below 256, else '?'. */
typedef struct KvInputKeyPress {
    uint8_t Char;
    int32_t Window;  /* id of the chat window */
    int32_t Control; /* id of the input line; 0 when it has none */
    uint8_t Shift;   /* the shift state at the latest key-down */
    uint8_t Handled;
} KvInputKeyPress;
/* A key went down in a chat window's input line. Set Handled non-zero to
   make the line skip its own handling of the key. */
typedef struct KvInputKeyDown {
    uint16_t Key; /* virtual-key code */
    int32_t Window;
    int32_t Control;
    uint8_t Shift; /* the shift state at the previous key-down */
    uint8_t Handled;
} KvInputKeyDown;
#pragma pack(pop)
KV_STATIC_ASSERT(sizeof(KvInputKeyPress) == 11, keypress_size);
KV_STATIC_ASSERT(offsetof(KvInputKeyPress, Window) == 1, keypress_window);
KV_STATIC_ASSERT(offsetof(KvInputKeyPress, Control) == 5, keypress_control);
KV_STATIC_ASSERT(offsetof(KvInputKeyPress, Shift) == 9, keypress_shift);
KV_STATIC_ASSERT(offsetof(KvInputKeyPress, Handled) == 10, keypress_handled);
KV_STATIC_ASSERT(sizeof(KvInputKeyDown) == 12, keydown_size);
KV_STATIC_ASSERT(offsetof(KvInputKeyDown, Window) == 2, keydown_window);
KV_STATIC_ASSERT(offsetof(KvInputKeyDown, Control) == 6, keydown_control);
KV_STATIC_ASSERT(offsetof(KvInputKeyDown, Shift) == 10, keydown_shift);
KV_STATIC_ASSERT(offsetof(KvInputKeyDown, Handled) == 11, keydown_handled);

/* A DCC file send ended, completed or not (not when its window was being
   closed). The sizes are the low 32 bits; Speed is the average rate in bytes
   per second the transfer window showed last, 0 when none was measured. */
typedef struct KvDccSendDone {
    const char* Nick;
    const char* Path;
    uint32_t FileSize;
    uint32_t Speed;
} KvDccSendDone;
KV_STATIC_ASSERT(offsetof(KvDccSendDone, Path) == sizeof(char*), dccsenddone_path);
KV_STATIC_ASSERT(offsetof(KvDccSendDone, FileSize) == 2 * sizeof(char*), dccsenddone_size);
KV_STATIC_ASSERT(offsetof(KvDccSendDone, Speed) == 2 * sizeof(char*) + 4, dccsenddone_speed);

/* The exports a plug-in defines, for its own source to check against. */
#ifdef KV_PLUGIN_DECLARE_EXPORTS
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
          char* Caption, char* Hint, uint8_t* HasMenuItem, uint8_t* CanConfigure, KvGuid* Guid);
void Execute(void);
void ShowAbout(void);
void Unload(void);
void Configure(void);
int32_t Converse(int32_t Code, void** Data);
void HostTable(const KvHostTable* Table, int32_t Slots);
#endif

#ifdef __cplusplus
}
#endif

#endif /* KELVPLUGIN_H */

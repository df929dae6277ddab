/*
 * helpbook - opens the Kelvarn handbook.
 *
 * Its item in Help > Plugins, its run-menu item and the command
 * "/handbook" open the handbook the client installs, in the desktop's
 * browser. It asks the client to run its own "/help", so it opens whatever
 * file the client's help uses and the client's launcher does the opening.
 *
 * The smallest of the shipped plug-ins: a plug-in author's first example
 * of Load's answers, a command and the host functions.
 */
#include "PluginBase.h"

static KvHostTable host;

static void OpenHandbook(int32_t server)
{
    if (!server && host.GetActiveServer)
        server = host.GetActiveServer();
    if (server && host.ExecuteLine)
        host.ExecuteLine(server, "/help");
    else if (host.SetStatusText)
        host.SetStatusText("No window is open to show the handbook from");
}

static void HandbookCommand(int32_t server, const char* params)
{
    (void)params;
    OpenHandbook(server);
}

static void Start(int32_t hostWindow, const KvHostTable* table, KvHookBlock* hooks, KvLoadAnswers* answers)
{
    static const KvGuid guid = {0x6b1e5a40, 0x2c1d, 0x4f0e, {0x9a, 0x51, 0x48, 0x45, 0x4c, 0x50, 0x42, 0x4b}};
    (void)hostWindow;
    (void)hooks; /* no hooks: the client cleared the block */
    host = *table;
    KvAnswer(answers, "Kelvarn Handbook", "Kelvarn Handbook", "Opens the Kelvarn handbook in your browser", 1, 0, guid);
    if (host.RegisterCommand)
        host.RegisterCommand("handbook", HandbookCommand);
}

KV_DEFINE_LOAD(Start)

void Execute(void) { OpenHandbook(0); }

void ShowAbout(void) { OpenHandbook(0); }

void Unload(void)
{
    if (host.UnregisterCommand)
        host.UnregisterCommand("handbook");
    memset(&host, 0, sizeof host);
}

void Configure(void) {}

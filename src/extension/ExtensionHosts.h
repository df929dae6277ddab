// The plug-in engine and the toolbar's button list, which the program owns
// and installs while its main window lives; without them (in tests, before
// start-up) there are none.
#pragma once

class TKelvPluginEngine;
class TkelvButtonList;

class TExtensionHosts {
public:
    virtual ~TExtensionHosts() = default;
    // Each may be null while the main window makes or ends it.
    virtual TKelvPluginEngine* PluginEngine() const = 0;
    virtual TkelvButtonList* ButtonList() const = 0;
};

// The installed hosts; null while there is no main window.
TExtensionHosts* ExtensionHosts();
// Installs Hosts (nullptr removes them); returns the ones it replaces.
TExtensionHosts* SetExtensionHosts(TExtensionHosts* Hosts);

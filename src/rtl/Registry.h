// A registry of keys and typed values, kept in one INI store file.
//
// The store is the file KELVARN_REGISTRY names, else
// $XDG_CONFIG_HOME/Kelvarn/registry.ini (XDG_CONFIG_HOME defaulting to
// ~/.config); its folder is created 0700 and the file 0600 at the first
// write. Each key is a section named by its full path
// ("HKEY_CURRENT_USER\Software\Kelvarn"), each value a line of it: the name
// ("@" for the default value) and a typed value ("sz:", "expand:", "dword:",
// "hex:"), with "%XX" escapes for the bytes the INI form cannot hold. Every
// TRegistry shares the one store document, so writes are seen at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

namespace rtl {

class TIniFile;

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights: accepted and kept, with no effect.
constexpr uint32_t KEY_READ = 0x20019u;
constexpr uint32_t KEY_EXECUTE = 0x20019u;
constexpr uint32_t KEY_WRITE = 0x20006u;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003Fu;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

RTL_EXCEPTION(ERegistryException, Exception)

class TRegistry : public TObject {
    RTL_CLASS(TRegistry, TObject)
public:
    TRegistry();
    explicit TRegistry(uint32_t AAccess);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() override;

    // The store file in use (read from the environment at construction).
    const std::string& StoreFileName() const { return storeFileName_; }
    static std::string DefaultStoreFileName();

    HKEY RootKey() const { return rootKey_; }
    // Changing the root closes the current key.
    void SetRootKey(HKEY Value);
    uint32_t Access() const { return access_; }
    void SetAccess(uint32_t Value) { access_ = Value; }
    // Non-zero while a key is open.
    HKEY CurrentKey() const { return open_ ? rootKey_ : 0; }
    // The open key's path below the root ("Software\Kelvarn"), "" for none.
    std::string CurrentPath() const;

    // Key is relative to the open key unless it starts with "\"; "/" is a
    // separator too. CanCreate creates the key and its parents. Key names
    // compare without case.
    bool OpenKey(const std::string& Key, bool CanCreate);
    // Opens an existing key; writes to it then fail.
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // Creates the key and its parents (the open key stays); raises
    // ERegistryException "Failed to create key NAME" on failure.
    bool CreateKey(const std::string& Key);
    // Removes the key with its whole subtree; False when it did not exist.
    bool DeleteKey(const std::string& Key);
    bool KeyExists(const std::string& Key);
    bool HasSubKeys();
    // Clear Strings, then fill it with the open key's direct subkeys (sorted
    // without case) / its value names (in the order they were first written;
    // the default value is "").
    void GetKeyNames(TStrings& Strings);
    void GetValueNames(TStrings& Strings);

    bool ValueExists(const std::string& Name);
    bool DeleteValue(const std::string& Name);
    bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
    TRegDataType GetDataType(const std::string& ValueName);
    // -1 when the value is missing; a string counts its terminating NUL.
    int GetDataSize(const std::string& ValueName);

    // Reads of a value of another type raise ERegistryException
    // "Invalid data type for 'NAME'"; ReadString of a missing value is "",
    // the other reads raise "Failed to get data for 'NAME'". Writes without
    // a writable open key (or to a key deleted since) raise
    // "Failed to set data for 'NAME'".
    std::string ReadString(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);
    int32_t ReadInteger(const std::string& Name);
    void WriteInteger(const std::string& Name, int32_t Value);
    bool ReadBool(const std::string& Name);
    void WriteBool(const std::string& Name, bool Value);
    // Stored as 8 bytes of binary data.
    double ReadFloat(const std::string& Name);
    void WriteFloat(const std::string& Name, double Value);
    TDateTime ReadDateTime(const std::string& Name);
    void WriteDateTime(const std::string& Name, TDateTime Value);
    // Returns the size of the data (0 for a missing value); raises when the
    // value is not binary or does not fit BufSize.
    int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

private:
    using KeyPath = std::vector<std::string>;
    bool Resolve(const std::string& Key, KeyPath& Path) const;
    std::string SectionOf(const KeyPath& Path) const;
    bool PathExists(const KeyPath& Path) const;
    void CreatePath(const KeyPath& Path);
    void EnsureStoreFolder() const;
    bool ReadRaw(const std::string& Name, TRegDataType& Type, std::string& Data) const;
    void WriteRaw(const std::string& Name, const std::string& Stored);
    double ReadDouble(const std::string& Name);

    std::string storeFileName_;
    std::unique_ptr<TIniFile> store_;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    uint32_t access_ = KEY_ALL_ACCESS;
    bool open_ = false;
    bool readOnly_ = false;
    KeyPath current_;
};

} // namespace rtl

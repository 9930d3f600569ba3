// The registry of the class library, kept in one typed per-user store file:
// $XDG_CONFIG_HOME/kestrelix/registry (XDG_CONFIG_HOME defaults to ~/.config).
//
// Keys and values behave as on Windows: names match without regard to case and keep the case they
// were created with; values are typed (string, expandable string, integer, binary), so reading a
// string where an integer is expected fails. Every change rewrites the store atomically (temporary
// file, fsync, rename) under an advisory lock, and a store changed by another process is read again
// before it is used.
#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TStrings;

// The predefined root keys.
enum HKEY : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
    HKEY_DYN_DATA = 0x80000006u,
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistryStore;

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Changing the root key closes the current key.
    HKEY GetRootKey() const { return FRootKey; }
    void SetRootKey(HKEY value);

    // Path of the open key below the root key, without a leading "\"; empty when no key is open.
    const std::string& CurrentPath() const { return FCurrentPath; }

    // A key name with a leading "\" is taken from the root key, any other relative to the open key.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key);
    // Raises ERegistryException "Failed to create key %s" when the key cannot be made.
    bool CreateKey(const std::string& key);
    // Deletes the key with all its subkeys; false when there is no such key.
    bool DeleteKey(const std::string& key);

    // Subkeys (in alphabetical order) and values (in the order they were made) of the open key.
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();
    // The class library's forms: the list is cleared and filled.
    void GetKeyNames(TStrings& strings);
    void GetValueNames(TStrings& strings);

    bool ValueExists(const std::string& name);
    bool DeleteValue(const std::string& name);
    // rdUnknown when the value does not exist.
    TRegDataType GetDataType(const std::string& name);
    // Size of the data in bytes (strings count their terminating zero, as on Windows); -1 when missing.
    int GetDataSize(const std::string& name);

    // A missing string value reads as empty; a value of another type raises ERegistryException.
    std::string ReadString(const std::string& name);
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    // A missing value or one of another type raises ERegistryException.
    int ReadInteger(const std::string& name);
    void WriteInteger(const std::string& name, int value);
    bool ReadBool(const std::string& name);
    void WriteBool(const std::string& name, bool value);
    // Copies binary data into the buffer and returns its size; 0 when the value is missing. A value of
    // another type, or one larger than the buffer, raises ERegistryException.
    int ReadBinaryData(const std::string& name, void* buffer, int bufSize);
    void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

private:
    std::vector<std::string> ResolvePath(const std::string& key, bool& relative) const;
    void WriteValue(const std::string& name, TRegDataType type, std::string data);

    std::unique_ptr<TRegistryStore> FStore;
    HKEY FRootKey = HKEY_CURRENT_USER;
    bool FKeyOpen = false;
    bool FReadOnly = false;
    std::string FCurrentPath;
};

// Full path of the store file for the current environment.
std::string RegistryStorePath();

// Called after a new store has been written to its temporary file and before that file replaces the
// store. Tests use it to stop a writer at the worst moment; empty in normal runs.
void SetRegistrySaveHook(std::function<void()> hook);

} // namespace kx

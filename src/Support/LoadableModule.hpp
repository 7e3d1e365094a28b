#pragma once
// Libraries only some features use (the text recognition, the HEIF decoder)
// live in small shared modules beside the program, opened the first time the
// feature runs, so that a start maps none of them; a system library wanted
// only after the first window (libcurl) is opened the same way. A module is looked for in
// the program's own install folder (<bindir>/../lib/brevanto, as installed)
// and, for a program run from its build tree only, in the build tree's module
// folder; a module is opened only when root or this user owns it and every
// folder above it and nobody else may write them. Once opened it stays open.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevanto {

// The module is missing or does not offer its entry point. The text names the
// file and the places it was looked for.
class ModuleUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folders a module is looked for in, in order, for the program at `program`.
std::vector<std::filesystem::path> moduleFoldersFor(const std::filesystem::path& program);
// Opens the module file at `path` (links resolved) when it may be trusted
// (see above); throws ModuleUnavailable naming the file and why not.
void* openModuleFile(const std::filesystem::path& path);

// The address of `entry` in "libbrevanto-<name>.so"; thread-safe. Throws
// ModuleUnavailable.
void* loadModuleEntry(const std::string& name, const char* entry);

// The entry of a module, typed: the module's entry returns a pointer to its
// table of functions (`Table`), the same on every call.
template <typename Table>
const Table& moduleTable(const std::string& name, const char* entry) {
    using Entry = const Table* (*)();
    static const Table* table = reinterpret_cast<Entry>(loadModuleEntry(name, entry))();
    return *table;
}

// A library of the system opened by its soname (as the dynamic loader would
// find it) the first time something needs it; once opened it stays open.
// Thread-safe. Throws ModuleUnavailable with the loader's reason.
void* openSystemLibrary(const char* soname);
// The address of `symbol` in a library opened above; throws ModuleUnavailable.
void* systemLibrarySymbol(void* library, const char* soname, const char* symbol);

}  // namespace brevanto

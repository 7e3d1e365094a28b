#include "Support/LoadableModule.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#ifndef BREVANTO_MODULE_INSTALL_DIR
#define BREVANTO_MODULE_INSTALL_DIR "../lib/brevanto"
#endif

namespace brevanto {
namespace {

std::vector<std::filesystem::path> moduleFolders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) folders.push_back((program.parent_path() / BREVANTO_MODULE_INSTALL_DIR).lexically_normal());
#ifdef BREVANTO_MODULE_BUILD_DIR
    folders.emplace_back(BREVANTO_MODULE_BUILD_DIR);
#endif
    return folders;
}

}  // namespace

void* loadModuleEntry(const std::string& name, const char* entry) {
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    const std::lock_guard lock(mutex);
    const std::string file = "libbrevanto-" + name + ".so";
    void* handle = nullptr;
    if (const auto found = opened.find(name); found != opened.end()) {
        handle = found->second;
    } else {
        std::string looked;
        std::string failure;
        for (const auto& folder : moduleFolders()) {
            const std::filesystem::path path = folder / file;
            looked += (looked.empty() ? "" : ", ") + folder.string();
            std::error_code error;
            if (!std::filesystem::exists(path, error)) continue;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr) break;
            const char* reason = dlerror();
            failure = reason != nullptr ? reason : "dlopen failed";
        }
        if (handle == nullptr) {
            throw ModuleUnavailable("the module " + file + " could not be opened (looked in " + looked + ")" +
                                    (failure.empty() ? std::string() : ": " + failure));
        }
        opened.emplace(name, handle);
    }
    void* address = dlsym(handle, entry);
    if (address == nullptr) throw ModuleUnavailable("the module " + file + " has no entry " + entry);
    return address;
}

void* openSystemLibrary(const char* soname) {
    // dlopen keeps its own count and lock: a second call hands back the same handle.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw ModuleUnavailable(std::string("the library ") + soname + " could not be opened" +
                                (reason != nullptr ? std::string(": ") + reason : std::string()));
    }
    return handle;
}

void* systemLibrarySymbol(void* library, const char* soname, const char* symbol) {
    void* address = dlsym(library, symbol);
    if (address == nullptr) throw ModuleUnavailable(std::string("the library ") + soname + " has no " + symbol);
    return address;
}

}  // namespace brevanto

/*
 * Opens shared libraries on demand and looks up symbols in them, turning each loader failure into
 * ModuleUnavailable. For a module, the running program's path gives the candidate folders, the
 * file found there is resolved and checked before it is loaded, and its handle is kept by name for
 * later lookups. System libraries skip the folder search and the ownership check and go straight
 * to the loader.
 */
#include "Support/LoadableModule.hpp"
#include "Support/ProgramFiles.hpp"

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

std::vector<std::filesystem::path> moduleFoldersFor(const std::filesystem::path& program) {
    std::vector<std::filesystem::path> folders;
    if (program.empty()) return folders;
    // With the default folder, /usr/bin/app gives /usr/bin/../lib/brevanto, normalized to
    // /usr/lib/brevanto.
    folders.push_back((program.parent_path() / BREVANTO_MODULE_INSTALL_DIR).lexically_normal());
#ifdef BREVANTO_MODULE_BUILD_DIR
    // The build's own modules serve only a program of that build: an
    // installed program never looks there, also when its own module fails.
    if (isBuildTreeProgram(program)) folders.emplace_back(BREVANTO_MODULE_BUILD_DIR);
#endif
    return folders;
}

void* openModuleFile(const std::filesystem::path& path) {
    std::error_code error;
    // The check and dlopen below both use this resolved path, so a link is judged by the file it
    // leads to.
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) throw ModuleUnavailable("the module " + path.string() + " is not there");
    // Code that another user could have placed or replaced never runs here.
    if (!std::filesystem::is_regular_file(resolved, error) || !isTrustedPath(resolved)) {
        throw ModuleUnavailable("the module " + resolved.string() +
                                " is refused: it or a folder above it is not root's or this user's, or others may "
                                "write it");
    }
    // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call;
    // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
    void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        throw ModuleUnavailable("the module " + resolved.string() + " could not be opened" +
                                (reason != nullptr ? std::string(": ") + reason : std::string()));
    }
    return handle;
}

void* loadModuleEntry(const std::string& name, const char* entry) {
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    // Held through the search and the load, so two threads asking for one module cannot both open
    // it.
    const std::lock_guard lock(mutex);
    const std::string file = "libbrevanto-" + name + ".so";
    void* handle = nullptr;
    if (const auto found = opened.find(name); found != opened.end()) {
        handle = found->second;
    } else {
        std::string looked;
        std::string failure;
        for (const auto& folder : moduleFoldersFor(runningProgram())) {
            const std::filesystem::path path = folder / file;
            looked += (looked.empty() ? "" : ", ") + folder.string();
            std::error_code error;
            if (!std::filesystem::exists(path, error)) continue;
            try {
                handle = openModuleFile(path);
                break;
            } catch (const ModuleUnavailable& refused) {
                // A refusal does not end the search; the last one is reported if no later folder
                // supplies the module.
                failure = refused.what();
            }
        }
        if (handle == nullptr) {
            throw ModuleUnavailable("the module " + file + " could not be opened (looked in " + looked + ")" +
                                    (failure.empty() ? std::string() : ": " + failure));
        }
        // Only a success is remembered, so a failed module is searched for again on the next call.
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

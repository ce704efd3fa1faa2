#include "platform/pseudofs.h"

#include "platform/dirhandle.h"
#include "platform/statinfo.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace dw {

namespace {

constexpr std::array<std::string_view, 4> RootFolders = {"/proc", "/sys", "/dev", "/run"};

constexpr std::array<std::string_view, 22> PseudoTypes = {
    "proc",       "sysfs",   "devtmpfs",   "devpts",   "cgroup",      "cgroup2",
    "debugfs",    "tracefs", "securityfs", "pstore",   "bpf",         "configfs",
    "fusectl",    "mqueue",  "hugetlbfs",  "efivarfs", "binfmt_misc", "autofs",
    "rpc_pipefs", "nsfs",    "selinuxfs",  "usbfs"};

#ifdef __linux__
// The same types by the numbers statfs gives, where the mount table cannot be read.
constexpr std::array<unsigned long, 15> PseudoMagics = {
    0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720, 0x74726163, 0x73636673,
    0xcafe4a11, 0x6165676c, 0x62656570, 0xde5e81e4, 0x19800202, 0x6e736673, 0x42494e4d};
#endif

} // namespace

PseudoFileSystems::PseudoFileSystems() {
    for (const std::string_view folder : RootFolders) {
        struct stat st {};
        if (::stat(std::string(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            roots_.push_back(IdentityOf(st));
        }
    }
    // Each line: id, parent id, major:minor, root, mount point, options, optional fields, "-",
    // type, source, super options.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, field;
        fields >> id >> parent >> device;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        const auto colon = device.find(':');
        if (colon == std::string::npos ||
            std::find(PseudoTypes.begin(), PseudoTypes.end(), type) == PseudoTypes.end()) {
            continue;
        }
        try {
            const auto major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            const auto minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
            devices_.push_back(static_cast<std::uint64_t>(makedev(major, minor)));
        } catch (const std::exception&) {
            continue; // a line of another form
        }
    }
}

bool PseudoFileSystems::Holds(const DirHandle& dir, std::uint64_t parentDevice) const {
    const std::optional<FileIdentity> identity = dir.Identity();
    if (!identity) {
        return false;
    }
    if (std::find(roots_.begin(), roots_.end(), *identity) != roots_.end()) {
        return true;
    }
    if (identity->Device == parentDevice) {
        return false; // no mount crossed: the parent was looked at already
    }
    if (std::find(devices_.begin(), devices_.end(), identity->Device) != devices_.end()) {
        return true;
    }
#ifdef __linux__
    const long type = dir.FileSystemType();
    return std::find(PseudoMagics.begin(), PseudoMagics.end(), static_cast<unsigned long>(type)) !=
           PseudoMagics.end();
#else
    return false;
#endif
}

bool PseudoFileSystems::NamesRunTimeFolder(std::string_view path) {
    return std::any_of(RootFolders.begin(), RootFolders.end(), [path](std::string_view folder) {
        return path.starts_with(folder) &&
               (path.size() == folder.size() || path[folder.size()] == '/');
    });
}

bool PseudoFileSystems::Holds(const DirHandle& dir) const {
    return Holds(dir, ~std::uint64_t{0});
}

} // namespace dw

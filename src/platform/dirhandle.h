#pragma once

// An open directory, through which its entries are reached: the walk opens each directory below
// the one it started in relative to its parent (never through a symbolic link), and every later
// open, mode change and copy of an entry goes through the descriptor of its directory. A link that
// someone puts in the place of a directory during a run thus never leads a run out of its tree,
// and no path is ever too long to be reached.
//
// The descriptors of all handles together stay within a budget below the open-file limit, so
// neither the depth of a tree nor its breadth depends on that limit: the handle used longest ago
// gives its descriptor back, and opens it again when it is next used, through its parent (never
// through a link) and only if it is still the same directory.

#include "platform/files.h"

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

class DirHandle : public std::enable_shared_from_this<DirHandle> {
public:
    ~DirHandle();
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // The directory at path, which the user gave (links on it are followed). Empty on failure,
    // with error set to the errno.
    static std::shared_ptr<const DirHandle> Open(const std::string& path, int& error);
    // A subdirectory of this one; never through a symbolic link.
    std::shared_ptr<const DirHandle> OpenSub(const std::string& name, int& error) const;

    // Ends with the separator; what the entries' full names begin with.
    const std::string& Path() const { return path_; }
    std::optional<FileIdentity> Identity() const;

    // The entries whose names match the DOS mask, sorted by name (byte order), each with this
    // directory as its Dir. attrMask faDirectory: directories only; otherwise regular files only.
    // Links, devices, FIFOs and sockets are never returned. error: 0, or why nothing was listed.
    std::vector<FileInfo> List(std::string_view mask, std::uint8_t attrMask, int& error) const;

    // One reading of the directory for a walk: the regular files whose names match the mask (as
    // List gives them), and every subdirectory's name, sorted, with its identity where the
    // listing had to look it up (the entry's type was not known). Links, devices, FIFOs and
    // sockets are left out without a look at them.
    struct Subdirectory {
        std::string Name;
        std::optional<FileIdentity> Identity;
    };
    struct Listing {
        std::vector<FileInfo> Files;
        std::vector<Subdirectory> Subdirectories;
    };
    Listing ListOnce(std::string_view mask, int& error) const;
    // Where the walk comes back up from child: opens this handle again through child's "..", so
    // the way up costs one open per level, however deep the tree.
    void ReturnFrom(const DirHandle& child) const;
    // What statfs calls the directory's file system; 0 where it cannot tell.
    long FileSystemType() const;
    // The device of the directory (from its identity when opened).
    std::uint64_t Device() const { return identity_.Device; }
    std::optional<FileInfo> Describe(const std::string& name) const; // a file or directory

    // A regular file of this directory, never through a link and never blocking. fullPath is what
    // the file is called in messages and by the test hooks.
    File OpenEntry(const std::string& name, const std::string& fullPath,
                   File::Mode mode = File::Mode::Read) const;
    // A new file that did not exist before (no link, no file of that name is ever reused).
    File CreateNew(const std::string& name, const std::string& fullPath) const;
    bool Exists(const std::string& name) const; // anything of that name, a dangling link included
    bool Remove(const std::string& name) const;
    // Gives the file from the name to, which must be free, and takes away from. False with errno.
    bool MoveToFreeName(const std::string& from, const std::string& to, int& error) const;

private:
    class Pin;
    friend class Pin;
    DirHandle(int fd, std::string path, std::shared_ptr<const DirHandle> parent, std::string name);
    // The descriptor, opened again where it was given back; -1 with error on failure. Held open
    // until the pin ends.
    Pin Use(int& error) const;
    void Unpin() const;
    int ReopenLocked(int& error) const;
    bool CloseLocked() const; // false: in use
    static void TrimLocked();

    // Pinned without the budget's lock: pins_ counts the users of an open descriptor, -1 once
    // it was given back (only under the lock, and only from 0).
    mutable std::atomic<int> fd_;
    mutable std::atomic<int> pins_{0};
    mutable std::atomic<bool> used_{true}; // since the budget last looked: a second chance
    mutable std::list<const DirHandle*>::iterator where_; // in the budget's order of use
    std::string path_;
    std::shared_ptr<const DirHandle> parent_; // empty: opened by path
    std::string name_;                        // in the parent
    FileIdentity identity_;
};

} // namespace dw

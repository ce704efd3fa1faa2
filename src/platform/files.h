#pragma once

// The DOS file services, on POSIX. Attributes and time stamps are derived from the host (read-only:
// the owner has no write permission; hidden: the name begins with "."); restoring puts back the
// exact host mode and modification time that an entry was read with.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

inline constexpr std::uint8_t faReadOnly = 0x01;
inline constexpr std::uint8_t faHidden = 0x02;
inline constexpr std::uint8_t faSysFile = 0x04;
inline constexpr std::uint8_t faDirectory = 0x10;
inline constexpr std::uint8_t faArchive = 0x20;
inline constexpr std::uint8_t faAnyFile = 0x27; // files of every kind, no directories

inline constexpr char PathDelim = '/';

class DirHandle;

// errno-like code of an open that found something other than a regular file (a FIFO, a device).
inline constexpr int NotRegularFileError = 1 << 20;

// errno-like code of a file the run keeps for itself (its log, the log's companion, COPYFILE.BAT,
// a file of drive C:) that is there but is no regular file of the user running the command with
// this one name: someone else may have put it there, to have the run write into their file.
inline constexpr int NotOwnFileError = NotRegularFileError + 1;

// The system's reason for an error code, as a message line shows it.
std::string SystemReason(int error);

// What tells two files apart while they exist: device and inode.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Last-write time at full precision.
struct FileTime {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

// A directory entry as the walk hands it on.
struct FileInfo {
    std::uint8_t Attr = 0;
    FileTime Time;
    std::int64_t Size = 0;
    std::string Name;            // without directory
    std::uint32_t HostMode = 0;  // the host's permission bits, for restoring exactly
    std::uint32_t HostOwner = 0; // the host's owner and group: set-ID bits belong to them
    std::uint32_t HostGroup = 0;
    FileIdentity Identity; // of the file the entry describes
    // The directory the entry was found in; opens and mode changes go through it, so a link put in
    // the place of a directory on the path is never followed. Empty: the path is used.
    std::shared_ptr<const DirHandle> Dir;
};

// An open file; closed when it goes out of scope.
class File {
public:
    enum class Mode { Read, ReadWrite };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    enum class Links { Follow, Refuse };

    // Links::Refuse fails on a symbolic link instead of going through it to a file of another
    // name. Open never blocks and gives only a regular file (a FIFO or device fails with
    // NotRegularFileError). Create empties an existing file.
    static File Open(const std::string& path, Mode mode, Links links = Links::Follow);
    static File Create(const std::string& path, Links links = Links::Follow);
    // A new file of mode 0600 that did not exist before: never through a link, never over a file
    // (EEXIST then).
    static File CreateExclusive(const std::string& path);
    // For reading and appending; every write goes to the end, also beside another writer.
    static File OpenAppend(const std::string& path);
    // A file the run keeps for itself, never through a link. An existing one only when it is a
    // regular file of the user running the command with no other name (else NotOwnFileError);
    // a missing one, with Append, is created with mode 0600 and never over a file that appeared
    // meanwhile. Append: for reading and appending, as OpenAppend.
    enum class OwnAccess { Read, Append };
    static File OpenOwn(const std::string& path, OwnAccess access);

    bool IsOpen() const { return fd_ >= 0; }
    int LastError() const { return error_; } // errno of the last failure

    std::int64_t Read(void* buffer, std::int64_t count);        // bytes read, -1 on error
    std::int64_t Write(const void* buffer, std::int64_t count); // bytes written, -1 on error
    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset); // as Read
    bool Seek(std::int64_t offset);
    bool SeekEnd();
    std::int64_t Size() const;
    bool SetTime(const FileTime& time);
    // The entry's owner and group, as far as the host allows; false when either could not be set.
    bool SetOwner(const FileInfo& entry);
    // The mode of entry, through this descriptor (set-ID bits only for the entry's owner).
    bool SetMode(const FileInfo& entry);
    bool Sync(); // the written data reaches the disk
    bool Truncate(std::int64_t size);
    enum class Lock { Shared, Exclusive };
    bool TryLock(Lock lock); // false at once when another descriptor holds it
    std::optional<FileIdentity> Identity() const;
    std::optional<FileInfo> Describe(const std::string& name) const; // as a listing would
    // The size when the file was opened, from the look that took it for a regular file.
    std::int64_t OpenedSize() const { return openedSize_; }
    const FileIdentity& OpenedIdentity() const { return openedIdentity_; } // from the same look
    // False when the system reports an error of the file at its close (a write that did not
    // reach the disk); the descriptor is gone either way.
    bool Close();

private:
    friend class DirHandle;
    File(int fd, int error, std::string path);
    // Takes a descriptor opened with O_NONBLOCK (or -1 with errno set): a regular file only.
    static File FromNonBlocking(int fd, std::string path, Mode mode = Mode::ReadWrite);
    // Calls read(out, wanted, done) until count bytes are in or the file ends: a regular file
    // gives short reads only at its end, so a short result means exactly that.
    template <class ReadCall>
    std::int64_t ReadFully(void* buffer, std::int64_t count, const ReadCall& read) {
        auto* out = static_cast<char*>(buffer);
        std::int64_t done = 0;
        while (done < count) {
            const long got = read(out + done, static_cast<std::size_t>(count - done), done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error_ = errno;
                return done > 0 ? done : -1;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return done;
    }
    int fd_ = -1;
    int error_ = 0;
    std::int64_t openedSize_ = -1;
    FileIdentity openedIdentity_;
    std::string path_; // as opened; the file system seam is told it with every call
};

bool FileExists(const std::string& path);  // a regular file
bool EntryExists(const std::string& path); // anything of that name, a dangling link included
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);

// Absolute path with "." and ".." resolved lexically; letter case kept.
std::string ExpandPath(const std::string& path);

// The entry at path, with the descriptor of its directory.
std::optional<FileInfo> ReadFileInfo(const std::string& path);
// The last component of a path.
std::string_view BaseName(std::string_view path);
// Both change the mode of the regular file or directory at path, never through a symbolic link;
// through entry.Dir when it is set, and only when the file is still the entry's (its identity).
// The set-user-ID and set-group-ID bits of entry are given only to a file of the entry's owner and
// group: a copy owned by someone else must not run with the rights of the original's owner.
bool ClearReadOnly(const std::string& path, const FileInfo& entry); // adds owner write permission
bool RestoreAttributes(const std::string& path, const FileInfo& entry); // the exact mode of entry

// The entries of one directory whose names match the DOS mask, sorted by name (byte order).
// attrMask faDirectory: directories only; otherwise regular files only. Links, devices, FIFOs and
// sockets are never returned. An unreadable or missing directory gives no entries.
std::vector<FileInfo> FindEntries(const std::string& directory, std::string_view mask,
                                  std::uint8_t attrMask);

// DOS mask rules: * and ?, letter case ignored, *.* matches every name, also one without a dot.
bool MaskMatches(std::string_view mask, std::string_view name);

} // namespace dw

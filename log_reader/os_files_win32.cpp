// The Win32 side of the file services (os_files.h): UTF-8 paths through the
// wide calls, C runtime descriptors over file handles, identity from the
// volume serial number and the 64-bit file index, renames written through,
// and a console control handler that removes the live temporary files.
#include "os_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwctype>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace hx::os {

const std::string_view kSeparators = "/\\";

namespace {

// UTF-8 to UTF-16 for the wide calls; an empty string for bytes that are not
// UTF-8 (no file has such a name, so the call then finds nothing).
std::wstring wide(std::string_view s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// A system error in words: the wording of the POSIX side where one fits, so
// that messages read the same on both systems.
std::string words(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED: return "Permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "is open in another program (close it there, then run again)";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "File exists";
        case ERROR_WRITE_PROTECT: return "Read-only file system";
        case ERROR_DIRECTORY: return "Not a directory";
        case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "Cannot allocate memory";
        default: break;
    }
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n > 0) return std::string(text, n);
    return "Windows error " + std::to_string(error);
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A descriptor for the open handle `h` (which it then owns), with the C
// library's `flags`; -1 with the reason, the handle closed, when the C
// library has no descriptor left.
int descriptor_of(HANDLE h, int flags, std::string& why) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        why = "Too many open files";
    }
    return fd;
}

// The serial number of the volume that holds `path`: looked up once per
// drive or share for the process (a folder where another volume is mounted
// counts as its drive's), since under wine every lookup is a round trip to a
// device driver. 0 when it cannot be told.
std::uint64_t volume_of(const std::wstring& path) {
    wchar_t full[32768];
    const DWORD n = ::GetFullPathNameW(path.c_str(), 32768, full, nullptr);
    if (n == 0 || n >= 32768) return 0;
    std::wstring root(full, n);
    for (wchar_t& c : root) c = c == L'/' ? L'\\' : c;
    if (root.starts_with(L"\\\\")) {  // \\server\share\ (or \\?\C:\)
        std::size_t at = root.find(L'\\', 2);
        if (at != std::wstring::npos) at = root.find(L'\\', at + 1);
        root = at == std::wstring::npos ? root + L"\\" : root.substr(0, at + 1);
    } else {
        root = root.substr(0, 3);  // the drive and its separator
    }
    for (wchar_t& c : root) c = static_cast<wchar_t>(::towupper(c));
    static std::mutex m;
    static std::map<std::wstring, std::uint64_t> known;
    std::lock_guard<std::mutex> lock(m);
    auto it = known.find(root);
    if (it != known.end()) return it->second;
    // The serial as GetFileInformationByHandle gives it for the root folder.
    std::uint64_t serial = 0;
    HANDLE h = ::CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION fi{};
    if (h != INVALID_HANDLE_VALUE) {
        if (::GetFileInformationByHandle(h, &fi)) serial = fi.dwVolumeSerialNumber;
        ::CloseHandle(h);
    }
    known.emplace(root, serial);
    return serial;
}

// NtQueryInformationFile's FileInternalInformation: the 64-bit file index,
// the second half of a file's identity, without the volume query that
// GetFileInformationByHandle makes.
struct Tinternal_information {
    LARGE_INTEGER index;
};
struct Tio_status {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
extern "C" LONG WINAPI NtQueryInformationFile(HANDLE, Tio_status*, void*, ULONG, int);
constexpr int kFileInternalInformation = 6;

// The file's kind, size and identity; kind missing when it cannot be told.
// `volume` is the serial number of the volume that holds it (volume_of);
// without one (UINT64_MAX) it is asked of the handle.
Tinfo info_of_handle(HANDLE h, std::uint64_t volume = UINT64_MAX) {
    Tinfo info;
    const DWORD type = ::GetFileType(h);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        info.kind = Tkind::stream;
        info.pipe = type == FILE_TYPE_PIPE;
        info.device = type == FILE_TYPE_CHAR;
        return info;
    }
    if (type != FILE_TYPE_DISK) {
        info.kind = type == FILE_TYPE_UNKNOWN ? Tkind::missing : Tkind::other;
        return info;
    }
    FILE_STANDARD_INFO sti{};
    Tinternal_information ii{};
    Tio_status io{};
    if (volume != UINT64_MAX && ::GetFileInformationByHandleEx(h, FileStandardInfo, &sti, sizeof sti) &&
        NtQueryInformationFile(h, &io, &ii, sizeof ii, kFileInternalInformation) >= 0) {
        info.kind = sti.Directory ? Tkind::directory : Tkind::regular;
        info.id = {volume, static_cast<std::uint64_t>(ii.index.QuadPart)};
        info.size = static_cast<std::uint64_t>(sti.EndOfFile.QuadPart);
        return info;
    }
    BY_HANDLE_FILE_INFORMATION fi{};
    if (!::GetFileInformationByHandle(h, &fi)) {
        info.kind = Tkind::other;
        return info;
    }
    info.kind = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Tkind::directory : Tkind::regular;
    info.id = {fi.dwVolumeSerialNumber, (static_cast<std::uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow};
    info.size = (static_cast<std::uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
    return info;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` only to look at it (no data access, so another program's
// sharing mode does not stand in the way); folders too.
HANDLE open_to_look(const std::wstring& path, DWORD flags = 0) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

thread_local DWORD last_failure = 0;

// The kind, size and identity of what `path` names, opened only to look at
// it (`flags`: FILE_FLAG_OPEN_REPARSE_POINT for the link itself); kind
// missing, the reason kept for last_error(), when it cannot be opened.
Tinfo look_at(const std::wstring& path, DWORD flags = 0) {
    HANDLE h = open_to_look(path, flags);
    if (h == INVALID_HANDLE_VALUE) {
        last_failure = ::GetLastError();
        return {};
    }
    const Tinfo info = info_of_handle(h, volume_of(path));
    ::CloseHandle(h);
    return info;
}

// Whether the last part of `path` is one of the device names that Windows
// finds in every folder (NUL, CON, AUX, PRN, COM1-9, LPT1-9), with or without
// an extension.
bool names_device(std::string_view path) {
    const std::size_t after = path.find_last_of(kSeparators);
    std::string_view name = after == std::string_view::npos ? path : path.substr(after + 1);
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name = name.substr(0, colon);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper == "NUL" || upper == "CON" || upper == "AUX" || upper == "PRN" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

bool names_pipe(std::string_view path) {
    if (path.size() < 9) return false;
    std::string head(path.substr(0, 9));
    for (char& c : head) c = static_cast<char>(c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? c + 32 : c);
    return head == "\\\\.\\pipe\\";
}

}  // namespace

int open_for_reading(const std::string& path, std::string& why, Tinfo* info) {
    const std::wstring w = wide(path);
    if (names_device(path) || names_pipe(path)) {
        why = "is not a regular file";
        return -1;
    }
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = words(::GetLastError());
        return -1;
    }
    const Tinfo found = info_of_handle(h, volume_of(w));
    if (found.kind != Tkind::regular) {
        ::CloseHandle(h);
        why = found.kind == Tkind::directory ? "is a directory" : "is not a regular file";
        return -1;
    }
    const int fd = descriptor_of(h, _O_RDONLY, why);
    if (fd < 0) return -1;
    if (info != nullptr) *info = found;
    return fd;
}

void close_file(int fd) {
    if (fd >= 0) ::_close(fd);
}

std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset, std::string& why) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = n > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(n);
    if (::ReadFile(handle_of(fd), buf, want, &got, &at)) return got;
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    why = words(error);
    return -1;
}

Tinfo info_of(int fd) { return info_of_handle(handle_of(fd)); }

Tinfo info_at(const std::string& path) {
    if (names_device(path) || names_pipe(path)) return {Tkind::stream, {}, 0, names_pipe(path), names_device(path)};
    return look_at(wide(path));
}

std::string last_error() { return words(last_failure); }

std::string name_head(std::string_view name, std::size_t room) {
    // Whole UTF-8 characters while their UTF-16 units fit.
    std::size_t units = 0, end = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t bytes = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const std::size_t need = bytes == 4 ? 2 : 1;
        if (units + need > kNameMax - room || i + bytes > name.size()) break;
        units += need;
        i += bytes;
        end = i;
    }
    return std::string(name.substr(0, end));
}

std::filesystem::path fs_path(const std::string& path) { return std::u8string(path.begin(), path.end()); }
std::string path_text(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

bool read_folder(const std::string& folder, std::vector<Tfolder_item>& items, std::string& why) {
    // One FindFirstFileExW walk gives every entry's kind with its name: no
    // call per entry (the standard library's walk asks for each one's status,
    // which costs a round trip to a device driver under wine).
    // Entries are joined to the folder with the separator its path uses, so
    // that a log found in it is named as the user spells its folder.
    const char separator = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos ? '/' : '\\';
    const std::string prefix =
        folder.empty() || kSeparators.find(folder.back()) != std::string_view::npos ? folder : folder + separator;
    WIN32_FIND_DATAW found{};
    HANDLE h = ::FindFirstFileExW(wide(prefix + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        why = words(::GetLastError());
        return false;
    }
    do {
        const std::wstring w = found.cFileName;
        if (w == L"." || w == L"..") continue;
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        Tfolder_item item;
        item.name.resize(static_cast<std::size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), item.name.data(), n, nullptr, nullptr);
        item.path = prefix + item.name;
        item.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (item.link) item.kind = info_at(item.path).kind == Tkind::regular ? Tkind::regular : Tkind::other;
        else item.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Tkind::directory : Tkind::other;
        items.push_back(std::move(item));
    } while (::FindNextFileW(h, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        why = words(error);
        return false;
    }
    return true;
}

std::string written_path(const std::string& path) { return path; }

// ---------------------------------------------------------------------------
// Standard streams

void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) (void)::_setmode(fd, _O_BINARY);
}

std::int64_t write_some(int fd, const void* p, std::size_t n) {
    return ::_write(fd, p, n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n));
}

bool is_terminal(int fd) { return ::_isatty(fd) != 0; }

void ignore_write_signals() {}

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

std::string name_for_report(std::string_view path) {
    // UTF-8 never has a separator's byte inside a character: the name is
    // found before the conversion.
    const std::size_t after = path.find_last_of("/\\:");
    const std::string_view name = after == std::string_view::npos ? path : path.substr(after + 1);
    const std::wstring w = wide(name);
    if (w.empty()) return std::string(name);
    const int n = ::WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string(name);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), out.data(), n, "?", nullptr);
    return out;
}

// ---------------------------------------------------------------------------
// Atomic replacement

namespace {

std::wstring in_folder(const Tfolder& folder, const std::string& name) { return wide(folder.path + name); }

// A file time (100 ns since 1601) as nanoseconds since 1970.
std::int64_t unix_ns(const FILETIME& t) {
    const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                                         t.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

bool open_folder(const std::string& path, Tfolder& folder, std::string& why) {
    const Tinfo info = info_at(path);
    if (info.kind == Tkind::missing) {
        why = last_error();
        return false;
    }
    if (info.kind != Tkind::directory) {
        why = "Not a directory";
        return false;
    }
    folder.fd = -1;
    folder.path = path;
    if (!folder.path.empty() && kSeparators.find(folder.path.back()) == std::string_view::npos) folder.path += '\\';
    folder.device = info.id.device;
    folder.index = info.id.inode;
    return true;
}

void close_folder(Tfolder& folder) { folder.path.clear(); }

bool entry_at(const Tfolder& folder, const std::string& name, Tentry& entry, bool) {
    const std::wstring path = in_folder(folder, name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (names_device(name) || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        if (!names_device(name)) return false;
        entry = {};
        entry.info.kind = Tkind::stream;
        return true;
    }
    entry = {};
    entry.info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Tkind::directory : Tkind::regular;
    entry.info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.modified_ns = unix_ns(data.ftLastWriteTime);
    if (const Tinfo info = look_at(path); info.kind != Tkind::missing) entry.info = info;
    return true;
}

bool holds_already(const Tfolder& folder, const std::string& name, const Tentry& entry, std::string_view text,
                   bool sync, bool touch) {
    if (entry.info.size != text.size()) return false;
    const std::wstring path = in_folder(folder, name);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | (touch || sync ? GENERIC_WRITE : 0), kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const Tinfo now = info_of_handle(h, volume_of(path));
    bool same = now.kind == Tkind::regular && now.id.device == entry.info.id.device &&
                now.id.inode == entry.info.id.inode && now.size == entry.info.size;
    // One byte more than the text, so that a file that grew meanwhile differs.
    std::string bytes(text.size() + 1, '\0');
    std::size_t got = 0;
    while (same && got < bytes.size()) {
        DWORD n = 0;
        const DWORD want = bytes.size() - got > (1u << 30) ? 1u << 30 : static_cast<DWORD>(bytes.size() - got);
        if (!::ReadFile(h, bytes.data() + got, want, &n, nullptr) || n == 0) break;
        got += n;
    }
    if (same && got == text.size() && std::string_view(bytes.data(), got) == text) {
        FILETIME t{};
        ::GetSystemTimeAsFileTime(&t);
        same = (!touch || ::SetFileTime(h, nullptr, nullptr, &t)) && (!sync || ::FlushFileBuffers(h));
    } else {
        same = false;
    }
    ::CloseHandle(h);
    return same;
}

int link_entry(const Tfolder& folder, const std::string& name, const std::string& link, std::string& why) {
    if (::CreateHardLinkW(in_folder(folder, link).c_str(), in_folder(folder, name).c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return -2;
    why = words(error);
    return -1;
}

bool same_file(const Tfolder& folder, const std::string& a, const std::string& b) {
    const Tinfo ia = look_at(in_folder(folder, a), FILE_FLAG_OPEN_REPARSE_POINT);
    if (ia.kind != Tkind::regular) return false;
    const Tinfo ib = look_at(in_folder(folder, b), FILE_FLAG_OPEN_REPARSE_POINT);
    return ib.kind == Tkind::regular && ia.id == ib.id;
}

void touch_entry(const Tfolder& folder, const std::string& name) {
    HANDLE h = ::CreateFileW(in_folder(folder, name).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FILETIME t{};
    ::GetSystemTimeAsFileTime(&t);
    ::SetFileTime(h, nullptr, nullptr, &t);
    ::CloseHandle(h);
}

int create_exclusive(const Tfolder& folder, const std::string& name, bool, std::string& why) {
    // Shared for deletion, so that the cleanup can remove it while it is open.
    HANDLE h = ::CreateFileW(in_folder(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return -2;
        why = words(error);
        return -1;
    }
    const int fd = descriptor_of(h, _O_RDWR, why);
    if (fd < 0) ::DeleteFileW(in_folder(folder, name).c_str());
    return fd;
}

std::string take_permissions(int, const Tentry&) { return {}; }

std::string write_all(int fd, std::string_view text) {
    HANDLE h = handle_of(fd);
    while (!text.empty()) {
        DWORD n = 0;
        const DWORD want = text.size() > (1u << 30) ? 1u << 30 : static_cast<DWORD>(text.size());
        if (!::WriteFile(h, text.data(), want, &n, nullptr)) return words(::GetLastError());
        if (n == 0) return "Input/output error";
        text.remove_prefix(n);
    }
    return {};
}

std::string sync_file(int fd) { return ::FlushFileBuffers(handle_of(fd)) ? std::string() : words(::GetLastError()); }

std::string close_written(int fd) { return ::_close(fd) == 0 ? std::string() : std::strerror(errno); }

void remove_entry(const Tfolder& folder, const std::string& name) {
    ::DeleteFileW(in_folder(folder, name).c_str());
}

std::string rename_entry(const Tfolder& folder, const std::string& from, const std::string& to) {
    const std::wstring target = in_folder(folder, to);
    if (::MoveFileExW(in_folder(folder, from).c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        // Refused: a program that holds the file open without letting it be
        // deleted (a spreadsheet showing a CSV file) is the usual reason; say so.
        HANDLE h = ::CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
            return words(ERROR_SHARING_VIOLATION);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    return words(error);
}

void sync_before_renames(const std::vector<Tstaged_name>& files) {
    // Windows keeps each file's cache apart: each is flushed through a handle
    // of its own. A flush waits for the device; many wait at once, so that
    // the file system can commit them together.
    std::vector<const Tstaged_name*> fresh;
    for (const Tstaged_name& f : files)
        if (f.fresh) fresh.push_back(&f);
    std::atomic<std::size_t> next{0};
    auto flush_some = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < fresh.size();) {
            HANDLE h = ::CreateFileW(in_folder(*fresh[i]->folder, *fresh[i]->name).c_str(), GENERIC_WRITE, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) continue;
            ::FlushFileBuffers(h);
            ::CloseHandle(h);
        }
    };
    constexpr std::size_t kFlushLanes = 16;
    std::vector<std::jthread> lanes;
    for (std::size_t n = 1; n < kFlushLanes && n < fresh.size(); ++n) {
        try {
            lanes.emplace_back(flush_some);
        } catch (const std::system_error&) {
            break;  // no thread to be had: this one does the rest
        }
    }
    flush_some();
}

void sync_after_renames(const std::vector<Tstaged_name>&) {}

// ---------------------------------------------------------------------------
// Live temporary files
//
// The console control handler runs on a thread of its own, so plain locks
// serve: it takes the gate for good (no file is created, listed, renamed or
// unlisted after it), removes every listed file and lets the default handler
// end the process. A temporary file is shared for deletion, so removing it
// while a writer still holds it open takes it away when the process ends.

namespace {

std::shared_mutex gate;
std::mutex live_mutex;
std::list<std::wstring> live;

BOOL WINAPI remove_live_temporaries(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    gate.lock();  // never released: the process is ending
    {
        std::lock_guard<std::mutex> lock(live_mutex);
        for (const std::wstring& path : live) ::DeleteFileW(path.c_str());
        live.clear();
    }
    return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

void install_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(remove_live_temporaries, TRUE); });
}

Tcleanup_hold::Tcleanup_hold() { gate.lock_shared(); }
Tcleanup_hold::~Tcleanup_hold() { gate.unlock_shared(); }

void* list_temporary(const Tfolder& folder, const std::string& name) {
    std::lock_guard<std::mutex> lock(live_mutex);
    live.push_front(in_folder(folder, name));
    return new std::list<std::wstring>::iterator(live.begin());
}

void unlist_temporary(void* listed) {
    if (listed == nullptr) return;
    auto* at = static_cast<std::list<std::wstring>::iterator*>(listed);
    {
        std::lock_guard<std::mutex> lock(live_mutex);
        live.erase(*at);
    }
    delete at;
}

bool process_ended(std::uint64_t pid) {
    if (pid == 0 || pid > 0xFFFFFFFFu) return false;
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // No such process: Windows answers ERROR_INVALID_PARAMETER. Any other
    // refusal (another user's process) leaves it alive.
    if (h == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

// ---------------------------------------------------------------------------
// Streams

bool is_stream(const std::string& path) { return info_at(path).kind == Tkind::stream; }

int open_stream(const std::string& path, std::string& why) {
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = words(::GetLastError());
        return -1;
    }
    // What was checked may have been replaced since: a regular file found
    // here would be written over in place, never atomically.
    const DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        ::CloseHandle(h);
        why = "is not a device or a pipe";
        return -1;
    }
    return descriptor_of(h, _O_WRONLY, why);
}

std::string close_stream(int fd) { return ::_close(fd) == 0 ? std::string() : std::strerror(errno); }

}  // namespace hx::os

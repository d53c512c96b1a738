#include "submission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace PpiGrade {
namespace fs = std::filesystem;
namespace {

struct CopyFailed {
    std::string why;
};

// One regular file, its mode kept; refused past the limits. A link or a device is never
// opened: the copy takes only what the folder itself holds.
void CopyFile(const fs::path& from, const fs::path& to, unsigned long long& total)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        throw CopyFailed{"no se pudo leer " + from.filename().string() + ": " + std::strerror(errno)};
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return;
    }
    if (static_cast<unsigned long long>(info.st_size) > MaxCopiedFileBytes) {
        ::close(in);
        throw CopyFailed{from.filename().string() + " ocupa más de 1 MB"};
    }
    total += static_cast<unsigned long long>(info.st_size);
    if (total > MaxCopiedBytes) {
        ::close(in);
        throw CopyFailed{"la entrega ocupa más de 16 MB"};
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (info.st_mode & 0755) | 0600);
    if (out < 0) {
        ::close(in);
        throw CopyFailed{"no se pudo copiar " + from.filename().string() + ": " + std::strerror(errno)};
    }
    char buffer[64 * 1024];
    ssize_t n = 0;
    unsigned long long copied = 0;
    while ((n = ::read(in, buffer, sizeof buffer)) > 0 && copied <= MaxCopiedFileBytes) {
        copied += static_cast<unsigned long long>(n);
        if (::write(out, buffer, static_cast<std::size_t>(n)) != n)
            break;
    }
    ::close(in);
    ::close(out);
    if (copied > MaxCopiedFileBytes)
        throw CopyFailed{from.filename().string() + " ocupa más de 1 MB"};
}

void CopyFolder(const fs::path& from, const fs::path& to, unsigned long long& total)
{
    for (const auto& item : fs::directory_iterator(from)) {
        const auto status = item.symlink_status();
        const fs::path target = to / item.path().filename();
        if (fs::is_directory(status)) {
            fs::create_directory(target);
            fs::permissions(target, fs::perms::owner_all);
            CopyFolder(item.path(), target, total);
        } else if (fs::is_regular_file(status)) {
            CopyFile(item.path(), target, total);
        }
    }
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Entry Classify(const fs::path& copy, const std::string& file)
{
    Entry entry;
    entry.file = file;
    if (EndsWith(file, ".txt"))
        entry.kind = Entry::Kind::Script;
    else if (EndsWith(file, ".py"))
        entry.kind = Entry::Kind::Python;
    else if (EndsWith(file, ".c"))
        entry.kind = Entry::Kind::C;
    else if (::access((copy / file).c_str(), X_OK) == 0)
        entry.kind = Entry::Kind::Executable;
    else
        entry.error = file + " no es un .txt, un .py, un .c ni un programa ejecutable";
    return entry;
}

// The one .c, .py or .txt at the top of folder, or empty when there is none or more.
std::string OnlyProgram(const std::string& folder)
{
    std::string only;
    std::error_code error;
    for (const auto& file : fs::directory_iterator(folder, error)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file(error) || (extension != ".c" && extension != ".py" && extension != ".txt"))
            continue;
        if (!only.empty())
            return {};
        only = file.path().filename().string();
    }
    return only;
}

} // namespace

std::string SubmissionName(const std::string& path)
{
    fs::path p(path);
    if (!p.has_filename())
        p = p.parent_path();
    return p.filename().string();
}

std::string CopyTree(const std::string& from, const std::string& to)
{
    unsigned long long total = 0;
    try {
        CopyFolder(from, to, total);
    } catch (const CopyFailed& copy) {
        return copy.why;
    } catch (const fs::filesystem_error& copy) {
        return std::string("no se pudo copiar: ") + copy.code().message();
    }
    return {};
}

Entry CopySubmission(const std::string& path, const std::optional<std::string>& entryName, const std::string& folder)
{
    Entry failed;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) {
        failed.error = "no se pudo abrir: " + error.message();
        return failed;
    }
    unsigned long long total = 0;
    try {
        if (fs::is_regular_file(status)) {
            const std::string name = fs::path(path).filename().string();
            CopyFile(path, fs::path(folder) / name, total);
            return Classify(folder, name);
        }
        if (!fs::is_directory(status)) {
            failed.error = "no es un fichero ni una carpeta";
            return failed;
        }
        CopyFolder(path, folder, total);
    } catch (const CopyFailed& copy) {
        failed.error = copy.why;
        return failed;
    } catch (const fs::filesystem_error& copy) {
        failed.error = std::string("no se pudo copiar: ") + copy.code().message();
        return failed;
    }
    if (entryName) {
        const fs::path wanted(*entryName);
        const bool inside = wanted.is_relative() && wanted.lexically_normal().string().rfind("..", 0) != 0;
        if (!inside || !fs::is_regular_file(fs::symlink_status(fs::path(folder) / wanted))) {
            failed.error = "en la carpeta no hay ningún fichero " + *entryName;
            return failed;
        }
        return Classify(folder, wanted.lexically_normal().string());
    }
    for (const char* name : {"main.txt", "main.py", "main.c", "main"})
        if (fs::is_regular_file(fs::symlink_status(fs::path(folder) / name)))
            return Classify(folder, name);
    // Moodle keeps the name the student gave the file: a folder with one program runs it.
    if (const std::string only = OnlyProgram(folder); !only.empty())
        return Classify(folder, only);
    failed.error = "en la carpeta no hay main.txt, main.py, main.c ni main, ni un solo .c, .py o .txt (o dé otro con "
                   "--entrada)";
    return failed;
}

std::vector<std::string> EntryCommand(const Entry& entry, const std::string& ppiWrite, const std::string& built)
{
    // "./" keeps a name that starts with "-" from reading as an option.
    const std::string file = "./" + entry.file;
    switch (entry.kind) {
    case Entry::Kind::Script:
        return {ppiWrite, "-f", file};
    case Entry::Kind::Python:
        return {"/usr/bin/python3", file};
    case Entry::Kind::C:
        // Built first by the start helper.
        return {built};
    case Entry::Kind::Executable:
        return {file};
    }
    return {file};
}

} // namespace PpiGrade

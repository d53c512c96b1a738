#include "log_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "safe_file.h"
#include "log_row.h"

namespace Board {

// Told of every change of the board's lines, under its lock: only raises a flag.
struct LogFile::Wake final : LineListener {
    void LinesChanged(const BoardLines&, std::int64_t) override
    {
        std::lock_guard lock(mutex);
        if (!changed) {
            changed = true;
            woken.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable woken;
    bool changed = false;
    bool finishing = false;
};

namespace {

// The local zone's offset from UTC now, in seconds east.
int UtcOffsetSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    return ::localtime_r(&now, &local) ? static_cast<int>(local.tm_gmtoff) : 0;
}

} // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, VirtualBoard& board, BenchMount& bench,
                                       std::string& reason)
{
    const int fd = SafeFile::OpenGrowing(path, reason);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<LogFile> log(new LogFile(fd, path, board, bench));
    if (const int error = log->WriteAll(std::string(LogCsvHeader))) {
        reason = SafeFile::ErrorReason(error);
        return nullptr;
    }
    board.AddListener(log->wake_);
    log->thread_ = std::thread(&LogFile::Run, log.get());
    return log;
}

LogFile::LogFile(int fd, std::string path, VirtualBoard& board, BenchMount& bench)
    : fd_(fd), path_(std::move(path)), board_(board), bench_(bench), wake_(std::make_shared<Wake>())
{
    using namespace std::chrono;
    wallOffsetMs_ = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() -
                    duration_cast<milliseconds>(nanoseconds(board_.Clock()->Now())).count();
}

LogFile::~LogFile()
{
    Finish();
}

void LogFile::Finish()
{
    if (fd_ < 0)
        return;
    board_.RemoveListener(wake_.get());
    if (thread_.joinable()) {
        {
            std::lock_guard lock(wake_->mutex);
            wake_->finishing = true;
        }
        wake_->woken.notify_one();
        thread_.join();
    }
    ::close(fd_);
    fd_ = -1;
}

void LogFile::Run()
{
    while (true) {
        bool last = false;
        {
            std::unique_lock lock(wake_->mutex);
            wake_->woken.wait_for(lock, std::chrono::milliseconds(LookIntervalMs),
                                  [this] { return wake_->changed || wake_->finishing; });
            wake_->changed = false;
            last = wake_->finishing;
        }
        Look();
        if (last)
            return;
    }
}

void LogFile::Look()
{
    // The bench's warnings at the same moment as the board's lines (a part warns under the
    // board's lock, while the write is made): taken apart, a write between the two would bring
    // its warning in one look and its line in the next, the effect before its cause.
    warnings_.clear();
    const std::shared_ptr<Bench> bench = bench_.Current();
    board_.State(changes_, seen_, [&] { TakeBenchWarnings(bench); });
    seen_ = {changes_.state.logCount};
    if (changes_.log.empty() && warnings_.empty() && !changes_.logGap)
        return;

    const int offset = UtcOffsetSeconds();
    const auto timeOf = [&](std::int64_t nanoseconds) {
        return TimeOfDay(nanoseconds / 1'000'000 + wallOffsetMs_, offset);
    };
    text_.clear();
    if (changes_.logGap)
        AppendCsvRow(text_, BenchRow(timeOf(board_.Clock()->Now()),
                                     "faltan líneas del registro: llegaron más deprisa de lo que se escribían", true));
    // In the order they happened; a part's warning after the write that caused it.
    auto line = changes_.log.begin();
    auto warning = warnings_.begin();
    while (line != changes_.log.end() || warning != warnings_.end()) {
        if (warning == warnings_.end() || (line != changes_.log.end() && line->nanoseconds <= warning->nanoseconds)) {
            AppendCsvRow(text_, RowOf(*line, timeOf(line->nanoseconds)));
            ++line;
        } else {
            AppendCsvRow(text_, BenchRow(timeOf(warning->nanoseconds), warning->text, warning->warning));
            ++warning;
        }
    }
    Write(text_);
}

void LogFile::TakeBenchWarnings(const std::shared_ptr<Bench>& bench)
{
    // A bench swapped since the last look: the rest of the old one's first.
    if (bench != warnedBench_) {
        if (warnedBench_)
            warnedBench_->Warnings(warningsSeen_, warnings_);
        warnedBench_ = bench;
        warningsSeen_ = 0;
    }
    if (bench)
        warningsSeen_ = bench->Warnings(warningsSeen_, warnings_);
}

int LogFile::WriteAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const auto written = ::write(fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

void LogFile::Write(const std::string& text)
{
    if (failed_)
        return;
    if (const int error = WriteAll(text)) {
        failed_ = true;
        // One write, so the line is never cut by another thread's.
        const std::string message =
            "ppi-board: no se puede escribir el registro " + path_ + ": " + SafeFile::ErrorReason(error) + "\n";
        [[maybe_unused]] const auto said = ::write(STDERR_FILENO, message.data(), message.size());
    }
}

} // namespace Board

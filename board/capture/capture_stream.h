#pragma once
// `ppi-board --capture FILE.vcd`: every change of the board's lines from start to exit,
// written as it happens. The board only hands each change to a bounded buffer under a short
// lock of its own; a writer thread formats and writes it outside the board's lock, several
// times a second, so the file is never more than a moment behind and the board's memory
// stays the same however long the capture runs. The file is bounded only by the disk.
//
// A file that cannot be created or written (no permission, a folder, the disk full) or
// that is refused (a symbolic link, a pipe or device, another user's file: safe_file.h)
// is reported once; the board goes on serving and the stream takes no more changes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_lines.h"
#include "line_history.h"

namespace Capture {

class CaptureStream final : public Board::LineListener {
public:
    // Takes a message for the user (Spanish, one line, no newline).
    using Report = std::function<void(const std::string&)>;

    // Changes the buffer holds between two passes of the writer.
    static constexpr std::size_t PendingCapacity = std::size_t{1} << 16;
    // How often the writer takes what is pending when little is.
    static constexpr int WriteIntervalMs = 20;

    // Creates (or empties) the file at `path` (safe_file.h); a failure is reported, not
    // thrown. `clock`
    // is the board's: the capture ends at its time unless Finish is given one.
    CaptureStream(std::string path, Report report, Board::ClockPtr clock);
    // Finishes the capture now, if Finish was not called.
    ~CaptureStream() override;
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    void LinesChanged(const Board::BoardLines& lines, std::int64_t nanoseconds) override
    {
        Record(nanoseconds, LineWordOf(lines));
    }
    // The lines at a time; the first call starts the capture. Quick: called under the
    // board's lock.
    void Record(std::int64_t nanoseconds, LineWord lines);
    // Writes what is pending and the capture's last time line at `endNs`, and closes it.
    void Finish(std::int64_t endNs);
    void Finish() { Finish(clock_->Now()); }

    // Whether the file could not be created or written.
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    // Changes dropped because the writer fell behind by a whole buffer.
    std::uint64_t Lost() const;

private:
    void Run();
    void WritePending(std::vector<Change>& batch);
    bool WriteOut(std::string& text);
    void Fail(const std::string& what, int error);

    std::string path_;
    Report report_;
    Board::ClockPtr clock_;
    int fd_ = -1;
    std::atomic<bool> failed_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Change> pending_;
    std::uint64_t lost_ = 0;
    bool finishing_ = false;
    std::int64_t endNs_ = 0;

    // The writer thread's own.
    struct Writer;
    std::unique_ptr<Writer> writer_;
    std::thread thread_;
    bool finished_ = false;
};

} // namespace Capture

#include "capture_stream.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "safe_file.h"
#include "vcd_writer.h"

namespace Capture {

struct CaptureStream::Writer {
    std::optional<VcdWriter> vcd;
};

CaptureStream::CaptureStream(std::string path, Report report, Board::ClockPtr clock)
    : path_(std::move(path)), report_(std::move(report)), clock_(std::move(clock)), writer_(std::make_unique<Writer>())
{
    std::string reason;
    fd_ = SafeFile::OpenGrowing(path_, reason);
    if (fd_ < 0) {
        failed_ = true;
        report_("no se puede crear la captura " + path_ + ": " + reason + ". La placa sigue funcionando sin captura.");
        return;
    }
    pending_.reserve(PendingCapacity);
    thread_ = std::thread([this] { Run(); });
}

CaptureStream::~CaptureStream()
{
    if (!finished_)
        Finish();
}

void CaptureStream::Record(std::int64_t nanoseconds, LineWord lines)
{
    if (failed_.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(mutex_);
    if (pending_.size() == PendingCapacity) {
        ++lost_;
        return;
    }
    pending_.push_back({nanoseconds, lines});
    // A busy bus fills the buffer faster than the writer's round: call it early.
    if (pending_.size() == PendingCapacity / 2)
        wake_.notify_one();
}

std::uint64_t CaptureStream::Lost() const
{
    std::lock_guard lock(mutex_);
    return lost_;
}

void CaptureStream::Finish(std::int64_t endNs)
{
    if (finished_)
        return;
    finished_ = true;
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        endNs_ = endNs;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    const std::uint64_t lost = Lost();
    if (lost > 0 && !Failed())
        report_("la captura " + path_ + " no pudo seguir el ritmo del bus y perdió " +
                std::to_string(lost) + " cambios.");
}

void CaptureStream::Run()
{
    std::vector<Change> batch;
    batch.reserve(PendingCapacity);
    for (;;) {
        bool last = false;
        std::int64_t endNs = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(WriteIntervalMs),
                           [this] { return finishing_ || pending_.size() >= PendingCapacity / 2; });
            // Swapping keeps both buffers' storage: no allocation from one round to the next.
            batch.swap(pending_);
            last = finishing_;
            endNs = endNs_;
        }
        WritePending(batch);
        batch.clear();
        if (last) {
            if (!Failed()) {
                if (!writer_->vcd)
                    writer_->vcd.emplace(endNs, AllWires);
                writer_->vcd->End(endNs);
                WriteOut(writer_->vcd->Buffer());
            }
            if (fd_ >= 0) {
                const int fd = fd_;
                fd_ = -1;
                if (::close(fd) != 0 && !Failed())
                    Fail("no se pudo completar la captura ", errno);
            }
            return;
        }
    }
}

void CaptureStream::WritePending(std::vector<Change>& batch)
{
    if (Failed() || batch.empty())
        return;
    std::size_t i = 0;
    if (!writer_->vcd) {
        writer_->vcd.emplace(batch.front().nanoseconds, batch.front().lines);
        i = 1;
    }
    for (; i < batch.size(); ++i)
        writer_->vcd->Change(batch[i].nanoseconds, batch[i].lines);
    WriteOut(writer_->vcd->Buffer());
}

bool CaptureStream::WriteOut(std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail("la captura se interrumpió al escribir en ", errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    text.clear();
    return true;
}

void CaptureStream::Fail(const std::string& what, int error)
{
    failed_ = true;
    report_(what + path_ + ": " + SafeFile::ErrorReason(error) +
            ". La placa sigue funcionando; el archivo queda incompleto.");
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(mutex_);
    pending_.clear();
}

} // namespace Capture

#include "virtual_board.h"

namespace Board {

struct VirtualBoard::Impl {
    std::uint8_t data = 0;
    std::uint8_t control = 0;
    std::uint64_t version = 0;
};

VirtualBoard::VirtualBoard() : impl_(std::make_unique<Impl>()) {}
VirtualBoard::~VirtualBoard() = default;

void VirtualBoard::Out(std::uint16_t port, std::uint8_t value)
{
    std::lock_guard lock(mutex_);
    if (port == DataPort)
        impl_->data = value;
    else if (port == ControlPort)
        impl_->control = value;
    ++impl_->version;
}

std::uint8_t VirtualBoard::In(std::uint16_t port) const
{
    std::lock_guard lock(mutex_);
    if (port == DataPort)
        return impl_->data;
    if (port == ControlPort)
        return impl_->control;
    return 0x7F;
}

void VirtualBoard::Reset()
{
    std::lock_guard lock(mutex_);
    ++impl_->version;
}

VirtualBoard::Registers VirtualBoard::ChipRegisters() const
{
    std::lock_guard lock(mutex_);
    return {};
}

std::uint64_t VirtualBoard::Version() const
{
    std::lock_guard lock(mutex_);
    return impl_->version;
}

Snapshot VirtualBoard::State() const
{
    std::lock_guard lock(mutex_);
    Snapshot s;
    s.version = impl_->version;
    s.dataRegister = impl_->data;
    s.controlRegister = impl_->control;
    return s;
}

} // namespace Board

#pragma once
// A pseudo-terminal standing in for a USB serial device: the test holds the master, a
// program opens the slave by its name. The slave is also held open here, raw, so what the
// master sends waits unechoed until a program opens it. Unplug closes both, as a cable
// pulled out: the device goes and a program that had it open reads EIO or end of file.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TestSupport {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("opening " + name_ + ": " + std::strerror(errno));
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { Unplug(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device a program opens.
    const std::string& Name() const { return name_; }
    int Master() const { return master_; }
    bool Plugged() const { return master_ >= 0; }

    void Unplug()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        master_ = slave_ = -1;
    }

    // Towards the program; bytes a full buffer will not take are dropped, as a line does.
    void Write(std::string_view bytes)
    {
        while (master_ >= 0 && !bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

} // namespace TestSupport

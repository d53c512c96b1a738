#pragma once
// The grader's own connection to a board's checker socket: a request, its answer.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "file_descriptor.h"

namespace PpiGrade {

// A board that cannot be reached, or that stopped answering; what() says why, in Spanish.
struct BoardLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class BoardLink {
public:
    // Connects and reads the greeting; throws BoardLost.
    explicit BoardLink(const std::string& path);

    // The answer line to request, without its '\n'. Throws BoardLost when no answer comes in
    // the protocol's 2 s.
    std::string Ask(std::string_view request);

private:
    std::string ReadLine();

    Wire::FileDescriptor fd_;
    std::string buffer_;
};

// Whether a board greets at path now.
bool Greets(const std::string& path);

} // namespace PpiGrade

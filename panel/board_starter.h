#pragma once
// Starts a virtual board (ppi-board, with its window) for the control window, as the menu
// entry and scripts/run.sh expect: the one way the panel's programs start a board.
//
// The board is the window's only while nobody else uses it. It holds a pipe of ours as its
// standard input; when the window goes (closed, or killed outright) the pipe closes, and the
// board ends as soon as no client is connected to it: at once when the window was alone,
// once the last other program leaves when one was still using it.
//
// A board that ends without serving while another listens on the socket is no failure, be
// that one there from before or started by another window at the same moment: the window
// uses it, and there is nothing to stop. It holds a connection to that board until it goes,
// so a board another window started serves on while this window is open.

#include <sys/types.h>

#include <QRect>
#include <QString>

#include <memory>
#include <string>

#include "file_descriptor.h"

class QSocketNotifier;

namespace Panel {

class BoardStarter {
public:
    // program: the ppi-board to run; empty for BoardProgram().
    explicit BoardStarter(QString program = {});
    ~BoardStarter(); // lets the board go (Leave)
    BoardStarter(const BoardStarter&) = delete;
    BoardStarter& operator=(const BoardStarter&) = delete;

    // Starts ppi-board on socketPath (empty: its default) and waits until it listens or
    // refuses. beside is the control window's frame: the board's window keeps clear of it.
    // Returns false with the board's own words in Error().
    bool Start(const std::string& socketPath, const QRect& beside = {});
    // Ends the board it started now (SIGTERM, as the board expects), used or not.
    void Stop();
    // The window goes: the board ends once no other client is connected to it.
    void Leave();

    bool Started() const;
    const QString& Error() const { return error_; }

    // ppi-board beside this program (its install prefix), or in the build tree it runs from.
    static QString BoardProgram();

private:
    bool Spawn(const std::string& socketPath, const QRect& beside);
    void Forward();
    void Forget();

    QString program_;
    mutable pid_t pid_ = -1;        // our child, until reaped
    Wire::FileDescriptor said_;     // the board's stderr
    Wire::FileDescriptor starter_;  // our end of its stdin
    Wire::FileDescriptor presence_; // to a board another started, while we use it
    std::unique_ptr<QSocketNotifier> forward_;
    QString error_;
};

} // namespace Panel

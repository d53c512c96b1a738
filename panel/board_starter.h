#pragma once
// Starts a virtual board (ppi-board, with its window) for the control window and stops it
// when the window goes, as the menu entry and scripts/run.sh expect: the one way the
// panel's programs start a board.
//
// A board that ends without serving while another listens on the socket is no failure, be
// that one there from before or started by another window at the same moment: the window
// uses it, and there is nothing to stop.

#include <QProcess>
#include <QRect>
#include <QString>

#include <string>

namespace Panel {

class BoardStarter {
public:
    // program: the ppi-board to run; empty for BoardProgram().
    explicit BoardStarter(QString program = {});
    ~BoardStarter();  // stops the board it started
    BoardStarter(const BoardStarter&) = delete;
    BoardStarter& operator=(const BoardStarter&) = delete;

    // Starts ppi-board on socketPath (empty: its default) and waits until it listens or
    // refuses. beside is the control window's frame: the board's window keeps clear of it.
    // Returns false with the board's own words in Error().
    bool Start(const std::string& socketPath, const QRect& beside = {});
    // Ends the board it started (SIGTERM, as the board expects), if any.
    void Stop();

    bool Started() const { return process_.state() != QProcess::NotRunning; }
    const QString& Error() const { return error_; }

    // ppi-board beside this program (the installed layout), in the build tree, or on PATH.
    static QString BoardProgram();

private:
    QString program_;
    QProcess process_;
    QString error_;
    bool serving_ = false;
};

} // namespace Panel

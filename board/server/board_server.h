#pragma once
// Serves board protocol 1 on a Unix stream socket from a thread of its own.
//
// The socket file has mode 0600 and a peer with another user id is refused before the
// greeting. Only the board's own default directory is made and closed to others; a directory
// the user chose is left as it is. Start refuses a path where another board
// listens or where something other than a socket lies, and replaces a socket left by a
// board that died. Boards starting on one path take turns on PATH.lock, a 0600 file of the
// user's that stays beside the socket (one that is not the user's is refused). Stop removes
// the socket.

#include <poll.h>
#include <sys/types.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bench_mount.h"
#include "board_protocol.h"
#include "file_descriptor.h"
#include "mounted_bench.h"
#include "virtual_board.h"

namespace Board {

class BoardServer {
public:
    // bench, when given, is what BENCH, SHOW and LOAD use; it outlives the server.
    BoardServer(VirtualBoard& board, std::string socketPath, BenchMount* bench = nullptr);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Binds, listens and starts serving. Throws Wire::PortError naming the path, the
    // reason and the fix; nothing is left behind then.
    void Start();
    // Safe from any thread but the server's own, and more than once.
    void Stop();

    const std::string& SocketPath() const { return path_; }
    // What Start found worth a warning about the socket's directory; empty when nothing.
    const std::string& DirectoryWarning() const { return warning_; }

    // Beside the socket, what boards starting on one path take turns on; it stays there.
    static constexpr std::string_view StartLockSuffix = ".lock";
    // How long a start waits for its turn before it gives up naming who holds it.
    static constexpr std::chrono::milliseconds StartLockWait{2000};

    // How long the server stops accepting after running out of descriptors.
    static constexpr std::chrono::milliseconds AcceptPause{100};
    bool Running() const { return thread_.joinable(); }
    // The TAKEs waiting in line as the server last went to sleep: a test puts one TAKE in
    // line before it sends the next.
    std::size_t TakesInLine() const { return takesInLine_.load(); }

private:
    struct Client;

    void Bind();
    Wire::FileDescriptor TakeStartLock() const;
    void RemoveStaleSocket(const sockaddr_un& address) const;
    void Listen(const sockaddr_un& address);
    void Serve();
    // False when out of descriptors: accepting pauses for AcceptPause.
    bool Accept();
    void Accepted(int fd);
    void Read(Client& client);
    void Flush(Client& client);
    void Close(Client& client);
    void Answered(Client& client, bool kept);
    void HandOver();
    void GiveUpLateTakes();
    // Fills fds with the listening socket and the clients, owners with whose each is.
    std::size_t Watched(pollfd* fds, Client** owners);
    void ServeReady(const pollfd* fds, Client* const* owners, std::size_t count);
    int PollTimeoutMs() const;
    // The bench's own changes (a press let go, a conversion done) reach the 8255's pins at
    // their time, so the window sees them without waiting for the PC's next access.
    void CatchUpBoard();
    int WaitForEvents(pollfd* fds, std::size_t count, int timeoutMs);
    void RemoveSocketFile();

    VirtualBoard& board_;
    std::optional<MountedBench> bench_;
    BoardProtocol protocol_;
    std::string path_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::size_t> takesInLine_ = 0;
    bool outOfDescriptors_ = false;  // said once per shortage, server thread only
    // Server thread only: when accepting resumes after running out of descriptors.
    std::optional<std::chrono::steady_clock::time_point> acceptResumes_;
    std::string warning_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    ClientId nextId_ = 1;
    std::unique_ptr<Client[]> clients_;  // MaxClients slots, touched only by the server thread
    // Server thread only: until when to watch for the next request instead of sleeping.
    std::chrono::steady_clock::time_point watchUntil_{};
    std::thread thread_;
};

} // namespace Board

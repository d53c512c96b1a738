#pragma once
// Serves board protocol 1 on Unix stream sockets from a thread of its own: one socket, or
// several onto one board (a grader's, where everything may be asked, beside the socket of
// the program it grades), each with MaxClients clients of its own, so a program that fills
// its socket's places leaves the grader's free.
//
// The socket file has mode 0600 and a peer with another user id is refused before the
// greeting, but for the user root gave the socket file to (a grader gives a sandbox's uid
// its program's socket, and takes its checker's). Only the board's own default directory is made and closed to others; a directory
// the user chose is left as it is. Start refuses a path where another board
// listens or where something other than a socket lies, and replaces a socket left by a
// board that died. Boards starting on one path take turns on PATH.lock, a 0600 file of the
// user's that stays beside the socket (one that is not the user's is refused). Stop removes
// the sockets.

#include <poll.h>
#include <sys/types.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_mount.h"
#include "board_protocol.h"
#include "file_descriptor.h"
#include "mounted_bench.h"
#include "virtual_board.h"

namespace Board {

// A socket the board listens on, and what its clients may ask.
struct ServedSocket {
    std::string path;
    Access access = Access::Full;
};

class BoardServer {
public:
    // bench, when given, is what BENCH, SHOW and LOAD use; it outlives the server.
    BoardServer(VirtualBoard& board, std::string socketPath, BenchMount* bench = nullptr);
    // Listens on each of sockets (one at least, their paths different); all share the board.
    BoardServer(VirtualBoard& board, std::vector<ServedSocket> sockets, BenchMount* bench = nullptr);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Binds, listens and starts serving on every socket. Throws Wire::PortError naming the
    // path, the reason and the fix; nothing is left behind then, on any of the paths.
    // beforeServing, when given, is called once every socket listens and before any client
    // is served (what must see every request, a capture, is attached there); false from it
    // unbinds and serves nothing, and Start returns false.
    bool Start(const std::function<bool()>& beforeServing = {});
    // Safe from any thread but the server's own, and more than once.
    void Stop();

    // Before Start: once the program that started the board has closed its end of starterFd
    // (a pipe it holds, closed even when it is killed) and no client is connected, unused is
    // called, once, from the server's thread, which serves no more. The board then ends as if
    // told to.
    void EndWhenUnused(int starterFd, std::function<void()> unused);

    // socket counts in the order given, from 0.
    const std::string& SocketPath(std::size_t socket = 0) const { return listeners_[socket].path; }
    std::size_t SocketCount() const { return listeners_.size(); }
    // What Start found worth a warning about the socket's directory; empty when nothing.
    const std::string& DirectoryWarning(std::size_t socket = 0) const { return listeners_[socket].warning; }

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
    struct Listener {
        std::string path;
        Access access = Access::Full;
        int fd = -1;
        std::string warning;
        // The socket file as bound: only that file is removed at the end.
        dev_t device = 0;
        ino_t inode = 0;
    };

    void Bind(Listener& listener);
    static Wire::FileDescriptor TakeStartLock(const std::string& path);
    static void RemoveStaleSocket(const std::string& path, const sockaddr_un& address);
    static void Listen(Listener& listener, const sockaddr_un& address);
    // Closes the listening sockets and removes their files.
    void Unbind();
    void Serve();
    // Clients of listener i have slots i * MaxClients up to the next listener's.
    std::size_t Slots() const { return listeners_.size() * MaxClients; }
    // False when out of descriptors: accepting pauses for AcceptPause.
    bool Accept(std::size_t listener);
    void Accepted(int fd, std::size_t listener);
    void Read(Client& client);
    void Flush(Client& client);
    void Close(Client& client);
    void Answered(Client& client, bool kept);
    void HandOver();
    void GiveUpLateTakes();
    // Fills fds with the listening sockets and the clients, owners with whose each is.
    std::size_t Watched(pollfd* fds, Client** owners);
    void ServeReady(const pollfd* fds, Client* const* owners, std::size_t count);
    int PollTimeoutMs() const;
    void StarterReady(short revents);
    bool EndIfUnused();
    // The bench's own changes (a press let go, a conversion done) reach the 8255's pins at
    // their time, so the window sees them without waiting for the PC's next access.
    void CatchUpBoard();
    int WaitForEvents(pollfd* fds, std::size_t count, int timeoutMs);
    static void RemoveSocketFile(const Listener& listener);
    // Who the socket file as bound belongs to now; the board's own user once it is gone.
    static uid_t SocketOwner(const Listener& listener);

    VirtualBoard& board_;
    std::optional<MountedBench> bench_;
    BoardProtocol protocol_;
    std::vector<Listener> listeners_;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::size_t> takesInLine_ = 0;
    bool outOfDescriptors_ = false; // said once per shortage, server thread only
    // Server thread only: when accepting resumes after running out of descriptors.
    std::optional<std::chrono::steady_clock::time_point> acceptResumes_;
    ClientId nextId_ = 1;
    std::unique_ptr<Client[]> clients_; // Slots(), touched only by the server thread
    int starterFd_ = -1;                // -1: no starter to outlive
    bool starterGone_ = false;          // server thread only, once started
    std::function<void()> unused_;      // called once, then cleared
    // Server thread only: until when to watch for the next request instead of sleeping.
    std::chrono::steady_clock::time_point watchUntil_{};
    std::thread thread_;
};

} // namespace Board

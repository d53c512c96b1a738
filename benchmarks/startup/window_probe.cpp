// Starts a program on an X display and measures, from outside it, how long it takes
// until its first top-level window is mapped, then its resident memory once it has gone
// idle. The program runs unchanged: no flag, no environment variable, no preload.
//
//   window-probe [--settle-ms N] [--timeout-ms N] -- PROGRAM [ARGS...]
//
// Prints one line of JSON: {"map_ms":..,"rss_kb":..,"hwm_kb":..,"pss_kb":..,"width":..,
// "height":..}, the size being the window's once the program is idle.
// Exit 0 on success, 1 when the window never appeared or the program died first.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int settleMs = 400;
    int timeoutMs = 20000;
    std::vector<char*> command;
};

std::optional<Options> ParseArguments(int argc, char* argv[])
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if ((arg == "--settle-ms" || arg == "--timeout-ms") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            (arg == "--settle-ms" ? options.settleMs : options.timeoutMs) = value;
            continue;
        }
        return std::nullopt;
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        return std::nullopt;
    options.command.push_back(nullptr);
    return options;
}

// utime + stime in clock ticks: stops moving once the program waits for events.
long long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold spaces; fields resume after ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::atoll(field.c_str());
        if (index == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

long FieldKb(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

std::optional<std::uint32_t> WindowPid(xcb_connection_t* connection, xcb_atom_t pidAtom,
                                       xcb_window_t window)
{
    auto cookie = xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return pid;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (Exited(pid))
            return;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char* argv[])
{
    const auto options = ParseArguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "uso: %s [--settle-ms N] [--timeout-ms N] -- PROGRAMA [ARGS...]\n",
                     argv[0]);
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window-probe: no hay conexión con el servidor X (DISPLAY)\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    auto atomCookie = xcb_intern_atom(connection, 0, 11, "_NET_WM_PID");
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom) {
        std::fprintf(stderr, "window-probe: el servidor X no respondió\n");
        return 2;
    }
    // The round trip above guarantees the event selection is in force before the start.

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(options->command[0], options->command.data());
        std::perror(options->command[0]);
        _exit(127);
    }

    const auto deadline = start + std::chrono::milliseconds(options->timeoutMs);
    std::optional<Clock::time_point> mapped;
    xcb_window_t window = XCB_NONE;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!mapped && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Menus and tooltips are override-redirect; the program's window is not.
                if (!map->override_redirect && !mapped) {
                    const auto when = Clock::now();
                    const auto owner = WindowPid(connection, atom->atom, map->window);
                    if (!owner || *owner == static_cast<std::uint32_t>(pid)) {
                        mapped = when;
                        window = map->window;
                    }
                }
            }
            std::free(event);
        }
        if (mapped || xcb_connection_has_error(connection))
            break;
        if (Exited(pid)) {
            std::fprintf(stderr, "window-probe: %s terminó sin mostrar una ventana\n",
                         options->command[0]);
            return 1;
        }
        poll(&descriptor, 1, 50);
    }
    if (!mapped) {
        std::fprintf(stderr, "window-probe: ninguna ventana de %s en %d ms\n", options->command[0],
                     options->timeoutMs);
        Stop(pid);
        return 1;
    }

    // Memory once the first paint and whatever follows it are done: CPU time standing
    // still for the settle interval.
    long long ticks = CpuTicks(pid);
    auto still = Clock::now();
    while (Clock::now() - still < std::chrono::milliseconds(options->settleMs) &&
           Clock::now() < deadline + std::chrono::seconds(5)) {
        usleep(20'000);
        const long long now = CpuTicks(pid);
        if (now != ticks) {
            ticks = now;
            still = Clock::now();
        }
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const long rss = FieldKb(proc + "/status", "VmRSS:");
    const long hwm = FieldKb(proc + "/status", "VmHWM:");
    const long pss = FieldKb(proc + "/smaps_rollup", "Pss:");
    int width = 0;
    int height = 0;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (geometry) {
        width = geometry->width;
        height = geometry->height;
    }
    Stop(pid);
    xcb_disconnect(connection);

    const double mapMs = std::chrono::duration<double, std::milli>(*mapped - start).count();
    std::printf("{\"map_ms\":%.3f,\"rss_kb\":%ld,\"hwm_kb\":%ld,\"pss_kb\":%ld,\"width\":%d,"
                "\"height\":%d}\n",
                mapMs, rss, hwm, pss, width, height);
    return 0;
}

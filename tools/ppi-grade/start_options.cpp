#include "start_options.h"

#include <getopt.h>

#include <cstdlib>
#include <string_view>

namespace PpiGrade {

namespace {

enum Option { From = 1,
              Source,
              Built,
              Status,
              Cpu,
              NoProcessLimit };

const option LongOptions[] = {
    {"from", required_argument, nullptr, From},
    {"build", required_argument, nullptr, Source},
    {"built", required_argument, nullptr, Built},
    {"status-fd", required_argument, nullptr, Status},
    {"cpu", required_argument, nullptr, Cpu},
    {"no-process-limit", no_argument, nullptr, NoProcessLimit},
    {nullptr, 0, nullptr, 0},
};

bool Number(const char* text, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= max;
}

} // namespace

ParsedStartOptions ParseStartOptions(int argc, char** argv)
{
    ParsedStartOptions parsed;
    StartOptions& options = parsed.options;
    ::optind = 1;
    ::opterr = 0;
    for (int c; (c = ::getopt_long(argc, argv, "+", LongOptions, nullptr)) != -1;) {
        long value = 0;
        switch (c) {
        case From:
            options.from = ::optarg;
            break;
        case Source:
            options.source = ::optarg;
            break;
        case Built:
            options.built = ::optarg;
            break;
        case Status:
            if (!Number(::optarg, 1 << 20, value))
                return {{}, "--status-fd necesita un descriptor"};
            options.status = static_cast<int>(value);
            break;
        case Cpu:
            if (!Number(::optarg, 1 << 20, value))
                return {{}, "--cpu necesita segundos"};
            options.cpuSeconds = static_cast<unsigned>(value);
            break;
        case NoProcessLimit:
            options.processLimit = false;
            break;
        default:
            return {{}, std::string("opción desconocida: ") + argv[::optind - 1]};
        }
    }
    options.command.assign(argv + ::optind, argv + argc);
    if (options.command.empty())
        return {{}, "falta el programa"};
    if (!options.source.empty() && options.built.empty())
        return {{}, "--build necesita --built"};
    return parsed;
}

std::vector<std::string> StartCommand(const std::string& helper, const StartOptions& options)
{
    std::vector<std::string> words{helper};
    if (!options.from.empty())
        words.insert(words.end(), {"--from", options.from});
    if (!options.source.empty())
        words.insert(words.end(), {"--build", options.source, "--built", options.built});
    if (options.status >= 0)
        words.insert(words.end(), {"--status-fd", std::to_string(options.status)});
    if (options.cpuSeconds > 0)
        words.insert(words.end(), {"--cpu", std::to_string(options.cpuSeconds)});
    if (!options.processLimit)
        words.push_back("--no-process-limit");
    words.push_back("--");
    words.insert(words.end(), options.command.begin(), options.command.end());
    return words;
}

std::vector<std::string> BuildCommand(const std::string& source, const std::string& built)
{
    // The names reach the shell as its arguments, never as part of its text.
    return {"/bin/sh", "-c", "exec cc -o \"$2\" \"$1\" $(pkg-config --cflags --libs ppi)", "sh", source, built};
}

std::string BuildFailure(const std::string& messages)
{
    std::string first;
    for (std::size_t at = 0; at < messages.size();) {
        const auto end = std::min(messages.find('\n', at), messages.size());
        const std::string_view line(messages.data() + at, end - at);
        if (line.find("error:") != std::string_view::npos || line.find("undefined reference") != std::string_view::npos)
            return "no compiló: " + std::string(line);
        if (first.empty() && line.find_first_not_of(" \t\r") != std::string_view::npos)
            first = line;
        at = end + 1;
    }
    return "no compiló: " + (first.empty() ? std::string("el compilador no dijo por qué") : first);
}

} // namespace PpiGrade

#include "grade_arguments.h"

#include <algorithm>
#include <set>

#include "submission.h"

namespace PpiGrade {
namespace {

std::optional<unsigned> Whole(std::string_view word, unsigned low, unsigned high)
{
    if (word.empty() || word.size() > 6 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned value = static_cast<unsigned>(std::stoul(std::string(word)));
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

Arguments Failed(std::string why)
{
    Arguments arguments;
    arguments.action = Arguments::Action::Error;
    arguments.error = std::move(why);
    return arguments;
}

} // namespace

std::string UsageLine()
{
    return "uso: ppi-grade --bench FICHERO --checks FICHERO [--timeout S] [--jobs N] [--csv FICHERO] "
           "[--junit FICHERO] [--salida CARPETA] [--entrada NOMBRE] [--solo-comprobar] [--no-sandbox] ENTREGA...";
}

std::string HelpText()
{
    return UsageLine() + "\n\n"
                         "Corrige las entregas de una clase: cada una corre en su propia placa virtual sin ventana, con el banco\n"
                         "del profesor, mientras el fichero de comprobaciones (que el alumno no ve) maneja las entradas y mira\n"
                         "las piezas. Una ENTREGA es un .txt (como ppi-write -f), un .py, un .c, un ejecutable o una carpeta con\n"
                         "main.txt, main.py, main.c o main.\n\n"
                         "  --bench FICHERO     el banco del ejercicio\n"
                         "  --checks FICHERO    las comprobaciones: las líneas de los ejercicios (espera, pon, pulsa, reinicia,\n"
                         "                      muestra, comprueba) y estado, espera_hasta, espera_estado, espera_salida,\n"
                         "                      sin_avisos y termina; [N] delante de una comprobación la hace valer N puntos\n"
                         "  --timeout S         tiempo máximo de cada entrega, en segundos (60)\n"
                         "  --jobs N            entregas a la vez (tantas como núcleos)\n"
                         "  --csv FICHERO       la tabla: entrega,aciertos,total,nota,primer_fallo\n"
                         "  --junit FICHERO     JUnit XML: una suite por entrega, un caso por comprobación\n"
                         "  --salida CARPETA    guarda la salida de cada entrega en CARPETA/NOMBRE/\n"
                         "  --entrada NOMBRE    el fichero que se ejecuta de cada carpeta\n"
                         "  --solo-comprobar    revisa el fichero de comprobaciones y el banco, y no ejecuta nada\n"
                         "  --no-sandbox        ejecuta sin entorno aislado (bwrap); el informe lo dice\n\n"
                         "Códigos de salida: 0 todas corregidas, sean cuales sean las notas; 1 no arrancó una placa o el\n"
                         "entorno aislado; 2 argumentos, comprobaciones o banco no válidos (no se ejecuta nada); 130 Ctrl+C.\n";
}

Arguments ParseArguments(const std::vector<std::string_view>& words)
{
    Arguments arguments;
    bool onlySubmissions = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        if (onlySubmissions || word.size() < 2 || word[0] != '-') {
            arguments.submissions.emplace_back(word);
            continue;
        }
        if (word == "--") {
            onlySubmissions = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            arguments.action = Arguments::Action::Help;
            return arguments;
        }
        if (word == "--version") {
            arguments.action = Arguments::Action::Version;
            return arguments;
        }
        if (word == "--solo-comprobar") {
            arguments.checkOnly = true;
            continue;
        }
        if (word == "--no-sandbox") {
            arguments.sandbox = false;
            continue;
        }
        std::string name(word);
        std::optional<std::string> value;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const bool takesValue = name == "--bench" || name == "--checks" || name == "--timeout" || name == "--jobs" ||
                                name == "--csv" || name == "--junit" || name == "--salida" || name == "--entrada";
        if (!takesValue)
            return Failed("opción desconocida: " + std::string(word));
        if (!value) {
            if (i + 1 == words.size())
                return Failed("falta el valor tras " + name);
            value = std::string(words[++i]);
        }
        if (value->empty())
            return Failed(name + " vacío");
        if (name == "--bench")
            arguments.bench = *value;
        else if (name == "--checks")
            arguments.checks = *value;
        else if (name == "--csv")
            arguments.csv = *value;
        else if (name == "--junit")
            arguments.junit = *value;
        else if (name == "--salida")
            arguments.outputFolder = *value;
        else if (name == "--entrada")
            arguments.entryName = *value;
        else if (name == "--timeout") {
            const auto seconds = Whole(*value, 1, MaxTimeoutSeconds);
            if (!seconds)
                return Failed("--timeout no válido: " + *value + " (se esperan 1-" + std::to_string(MaxTimeoutSeconds) +
                              " segundos)");
            arguments.timeoutSeconds = *seconds;
        } else {
            const auto jobs = Whole(*value, 1, MaxJobs);
            if (!jobs)
                return Failed("--jobs no válido: " + *value + " (se esperan 1-" + std::to_string(MaxJobs) + ")");
            arguments.jobs = *jobs;
        }
    }
    if (arguments.bench.empty())
        return Failed("falta --bench FICHERO (el banco del ejercicio)");
    if (arguments.checks.empty())
        return Failed("falta --checks FICHERO (las comprobaciones)");
    if (arguments.submissions.empty() && !arguments.checkOnly)
        return Failed("falta al menos una ENTREGA");
    std::set<std::string> names;
    for (const auto& submission : arguments.submissions) {
        // The name is a folder of --salida: it must stay one.
        const std::string name = SubmissionName(submission);
        if (name.empty() || name == "." || name == "..")
            return Failed("la entrega " + submission + " no tiene nombre (dé la ruta de su fichero o su carpeta)");
        if (!names.insert(name).second)
            return Failed("dos entregas se llaman " + SubmissionName(submission) +
                          " (en la tabla y en --salida cada una necesita su nombre)");
    }
    return arguments;
}

} // namespace PpiGrade

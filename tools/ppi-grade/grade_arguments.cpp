#include "grade_arguments.h"

#include <algorithm>
#include <set>

#include "options.h"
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

enum Code {
    Help = 'h',
    Version = 256,
    CheckOnly,
    NoSandbox,
    FullReport,
    SpanishCsv,
    Update,
    // the options that take a value
    Bench,
    Checks,
    Timeout,
    Jobs,
    CsvFile,
    JunitFile,
    HtmlFile,
    MoodleFile,
    OutputFolder,
    EntryName,
};

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"solo-comprobar", no_argument, nullptr, CheckOnly},
    {"no-sandbox", no_argument, nullptr, NoSandbox},
    {"informe-completo", no_argument, nullptr, FullReport},
    {"csv-es", no_argument, nullptr, SpanishCsv},
    {"actualizar", no_argument, nullptr, Update},
    {"bench", required_argument, nullptr, Bench},
    {"checks", required_argument, nullptr, Checks},
    {"timeout", required_argument, nullptr, Timeout},
    {"jobs", required_argument, nullptr, Jobs},
    {"csv", required_argument, nullptr, CsvFile},
    {"junit", required_argument, nullptr, JunitFile},
    {"html", required_argument, nullptr, HtmlFile},
    {"moodle", required_argument, nullptr, MoodleFile},
    {"salida", required_argument, nullptr, OutputFolder},
    {"entrada", required_argument, nullptr, EntryName},
    {nullptr, 0, nullptr, 0},
};

std::string OptionName(int code)
{
    for (const option& entry : LongOptions)
        if (entry.name && entry.val == code)
            return std::string("--") + entry.name;
    return {};
}

// An option that takes a value, with its value.
std::string TakeValue(Arguments& arguments, int code, std::string_view value)
{
    if (value.empty())
        return OptionName(code) + " vacío";
    const std::string text(value);
    switch (code) {
    case Bench: arguments.bench = text; break;
    case Checks: arguments.checks = text; break;
    case CsvFile: arguments.csv = text; break;
    case JunitFile: arguments.junit = text; break;
    case HtmlFile: arguments.html = text; break;
    case MoodleFile: arguments.moodle = text; break;
    case OutputFolder: arguments.outputFolder = text; break;
    case EntryName: arguments.entryName = text; break;
    case Timeout: {
        const auto seconds = Whole(value, 1, MaxTimeoutSeconds);
        if (!seconds)
            return "--timeout no válido: " + text + " (se esperan 1-" + std::to_string(MaxTimeoutSeconds) + " segundos)";
        arguments.timeoutSeconds = *seconds;
        break;
    }
    case Jobs: {
        const auto jobs = Whole(value, 1, MaxJobs);
        if (!jobs)
            return "--jobs no válido: " + text + " (se esperan 1-" + std::to_string(MaxJobs) + ")";
        arguments.jobs = *jobs;
        break;
    }
    default: break;
    }
    return {};
}

std::string TakeOption(Arguments& arguments, int code, std::string_view value)
{
    switch (code) {
    case Help: arguments.action = Arguments::Action::Help; break;
    case Version: arguments.action = Arguments::Action::Version; break;
    case CheckOnly: arguments.checkOnly = true; break;
    case NoSandbox: arguments.sandbox = false; break;
    case FullReport: arguments.fullReport = true; break;
    case SpanishCsv: arguments.spanishCsv = true; break;
    case Update: arguments.update = true; break;
    default: return TakeValue(arguments, code, value);
    }
    return {};
}

// What the options ask of each other and of the submissions, once all are read.
std::string Consistent(const Arguments& arguments)
{
    if (arguments.bench.empty())
        return "falta --bench FICHERO (el banco del ejercicio)";
    if (arguments.checks.empty())
        return "falta --checks FICHERO (las comprobaciones)";
    if (arguments.submissions.empty() && !arguments.checkOnly)
        return "falta al menos una ENTREGA";
    if ((arguments.spanishCsv || arguments.update) && !arguments.csv)
        return std::string(arguments.update ? "--actualizar" : "--csv-es") + " necesita --csv FICHERO";
    std::set<std::string> names;
    for (const auto& submission : arguments.submissions) {
        // The name is a folder of --salida: it must stay one.
        const std::string name = SubmissionName(submission);
        if (name.empty() || name == "." || name == "..")
            return "la entrega " + submission + " no tiene nombre (dé la ruta de su fichero o su carpeta)";
        if (!names.insert(name).second)
            return "dos entregas se llaman " + name + " (en la tabla y en --salida cada una necesita su nombre)";
    }
    return {};
}

} // namespace

std::string UsageLine()
{
    return "uso: ppi-grade --bench FICHERO --checks FICHERO [--timeout S] [--jobs N] [--csv FICHERO [--csv-es] "
           "[--actualizar]] [--junit FICHERO] [--html FICHERO] [--moodle HOJA.csv] [--salida CARPETA "
           "[--informe-completo]] [--entrada NOMBRE] [--solo-comprobar] [--no-sandbox] ENTREGA...";
}

std::string HelpText()
{
    return UsageLine() + "\n\n"
                         "Corrige las entregas de una clase: cada una corre en su propia placa virtual sin ventana, con el banco\n"
                         "del profesor, mientras el fichero de comprobaciones (que el alumno no ve) maneja las entradas y mira\n"
                         "las piezas. Una ENTREGA es un .txt (como ppi-write -f), un .py, un .c, un ejecutable o una carpeta con\n"
                         "main.txt, main.py, main.c o main (o un solo .c, .py o .txt); las carpetas y ficheros de \"Descargar\n"
                         "todas las entregas\" de Moodle dan el nombre y el identificador del alumno.\n\n"
                         "  --bench FICHERO     el banco del ejercicio\n"
                         "  --checks FICHERO    las comprobaciones: las líneas de los ejercicios (espera, pon, pulsa, reinicia,\n"
                         "                      muestra, comprueba) y estado, espera_hasta, espera_estable, espera_estado,\n"
                         "                      espera_salida, sin_avisos y termina; [N] delante de una comprobación la hace\n"
                         "                      valer N puntos; A..B en un TEXTO acepta cualquier número de A a B\n"
                         "  --timeout S         tiempo máximo del programa de cada entrega, en segundos (60)\n"
                         "  --jobs N            entregas a la vez (tantas como núcleos)\n"
                         "  --csv FICHERO       la tabla: entrega,id,aciertos,total,nota,primer_fallo\n"
                         "  --csv-es            la tabla con ; entre campos y coma decimal, como la abre una hoja en español\n"
                         "  --actualizar        conserva las filas de --csv y sólo cambia (o añade) las de estas entregas\n"
                         "  --junit FICHERO     JUnit XML: una suite por entrega, un caso por comprobación\n"
                         "  --html FICHERO      una página con la tabla, cada comprobación, un histograma y cada informe\n"
                         "  --moodle HOJA.csv   rellena la hoja de calificaciones que exporta Moodle: nota y comentario\n"
                         "  --salida CARPETA    guarda la salida y el informe (informe.txt) de cada entrega en CARPETA/NOMBRE/\n"
                         "  --informe-completo  los informes muestran también las líneas de comprobación (para el profesor)\n"
                         "  --entrada NOMBRE    el fichero que se ejecuta de cada carpeta\n"
                         "  --solo-comprobar    revisa el fichero de comprobaciones y el banco, y dice qué sacaría un\n"
                         "                      programa vacío; no ejecuta ninguna entrega\n"
                         "  --no-sandbox        ejecuta sin entorno aislado (bwrap); el informe lo dice\n\n"
                         "Códigos de salida: 0 todas corregidas, sean cuales sean las notas; 1 no arrancó una placa o el\n"
                         "entorno aislado; 2 argumentos, comprobaciones o banco no válidos (no se ejecuta nada); 130 Ctrl+C.\n";
}

Arguments ParseArguments(const std::vector<std::string_view>& words)
{
    Arguments arguments;
    const std::string error = PpiTools::ScanOptions(
        words, "h", LongOptions,
        {.option = [&](int code, std::string_view value) { return TakeOption(arguments, code, value); },
         .word =
             [&](std::string_view word) {
                 arguments.submissions.emplace_back(word);
                 return std::string();
             },
         .missing = [](int code, std::string_view) { return "falta el valor tras " + OptionName(code); },
         .unknown = {}});
    if (!error.empty())
        return Failed(error);
    if (arguments.action != Arguments::Action::Grade)
        return arguments;
    if (const std::string why = Consistent(arguments); !why.empty())
        return Failed(why);
    return arguments;
}

} // namespace PpiGrade

// ppi-grade: grades a class, each submission on its own headless board while the teacher's
// check file drives the inputs and checks the parts.
#include <signal.h>

#include <clocale>
#include <csignal>
#include <iostream>

#include "grade_arguments.h"
#include "grade_class.h"
#include "program_output.h"
#include "report.h"
#include "report_files.h"

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");

    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto arguments = PpiGrade::ParseArguments(words);
    switch (arguments.action) {
    case PpiGrade::Arguments::Action::Help:
        std::cout << PpiGrade::HelpText();
        return std::cout.flush() ? PpiGrade::ExitGraded : PpiGrade::ExitCouldNotStart;
    case PpiGrade::Arguments::Action::Version:
        std::cout << "ppi-grade (Control PPI) " << PPI_VERSION << '\n';
        return std::cout.flush() ? PpiGrade::ExitGraded : PpiGrade::ExitCouldNotStart;
    case PpiGrade::Arguments::Action::Error:
        std::cerr << "ppi-grade: " << arguments.error << '\n'
                  << PpiGrade::UsageLine() << '\n';
        return PpiGrade::ExitBadArguments;
    case PpiGrade::Arguments::Action::Grade:
        break;
    }

    const auto loaded = PpiGrade::LoadSetup(arguments);
    if (!loaded.setup)
        return loaded.exitStatus;
    PpiTools::CatchInterrupts(true);
    // What a program that does nothing scores, for the summary: the teacher mends what it passes.
    const auto baseline = PpiGrade::GradeEmptyProgram(*loaded.setup);
    const auto grades = PpiGrade::GradeClass(arguments.submissions, *loaded.setup, arguments.jobs, [](const PpiGrade::Grade& grade) {
        std::cout << PpiGrade::ResultLine(grade) << std::endl;
    });
    if (PpiTools::InterruptRequested())
        std::cerr << "ppi-grade: interrumpido; se pararon las entregas en marcha y se borró lo que usaban; "
                     "los informes son de las ya corregidas\n";
    return PpiGrade::WriteReports(arguments, *loaded.setup, grades, baseline);
}

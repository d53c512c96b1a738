#include "spanish_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace SpanishQt {

bool Install(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    // By file name, not by QLocale: under LANG=C the words are Spanish all the same.
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace SpanishQt

#include "about_message.h"

#include <QMessageBox>
#include <QStringList>

namespace Panel {

QString AboutText()
{
    const QStringList lines{
        QStringLiteral("Este Proyecto fue"),
        QStringLiteral("Desarrollado por el equipo de Control PPI"),
        QStringLiteral("Para simulacion en Proteus ISIS"),
        QStringLiteral(PPI_WEB_ADDRESS),
        QStringLiteral("Proyecto Control PPI, software libre - España, 2026"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void ShowAbout(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(AboutTitle), AboutText(),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace Panel

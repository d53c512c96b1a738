// Qt's own dialogs speak Spanish once the translation is installed as both programs install
// it, whatever LANG says: ctest runs this under LANG=C and under LANG=es_ES.UTF-8.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "spanish_qt.h"

class SpanishQtTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The locale the test was started under is the one Qt took.
        const QByteArray lang = qgetenv("LANG");
        QVERIFY2(!lang.isEmpty(), "set LANG to run this test");
        const QString want = lang == "C" ? QStringLiteral("C") : QString::fromLatin1(lang.left(lang.indexOf('.')));
        QCOMPARE(QLocale::system().name(), want);
        QVERIFY2(SpanishQt::Install(*qApp),
                 qPrintable(QStringLiteral("no qtbase_es in ") +
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                            QStringLiteral(" (qt6-translations-l10n)")));
    }

    void MessageBoxButtonsAreSpanish()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Placa"), QStringLiteral("¿Seguro?"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("Aceptar"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
        QCOMPARE(box.button(QMessageBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Guardar"));
    }

    // Qt's own file chooser, as the board's windows open it where the desktop has no native
    // one (and always under the offscreen platform): opening a bench, saving a capture.
    void FileDialogIsSpanish_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("accept");
        QTest::addColumn<QString>("acceptText");
        QTest::newRow("open") << int(QFileDialog::AcceptOpen) << int(QDialogButtonBox::Open) << QStringLiteral("Abrir");
        QTest::newRow("save") << int(QFileDialog::AcceptSave) << int(QDialogButtonBox::Save) << QStringLiteral("Guardar");
    }
    void FileDialogIsSpanish()
    {
        QFETCH(int, mode);
        QFETCH(int, accept);
        QFETCH(QString, acceptText);
        QFileDialog dialog(nullptr, QStringLiteral("Abrir banco"), QString(),
                           QStringLiteral("Bancos (*.json);;Todos los archivos (*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        const QPushButton* acceptButton = buttons->button(QDialogButtonBox::StandardButton(accept));
        QVERIFY(acceptButton);
        QCOMPARE(acceptButton->text().remove(QLatin1Char('&')), acceptText);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text().remove(QLatin1Char('&'));
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("Ficheros de tipo:"), QStringLiteral("Nombre de fichero:"),
                                      QStringLiteral("Ver en:")}));
        // The tool buttons' tips too: none left in English.
        QStringList tips;
        for (const QToolButton* tool : dialog.findChildren<QToolButton*>())
            tips << tool->toolTip();
        QVERIFY(!tips.isEmpty());
        for (const char* english : {"Back", "Forward", "Parent Directory", "Create New Folder", "List View", "Detail View"})
            QVERIFY2(!tips.contains(QLatin1String(english)), qPrintable(tips.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(SpanishQtTest)
#include "spanish_qt_test.moc"

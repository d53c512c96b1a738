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

    // Qt's own file chooser, as a desktop without a native one shows it.
    void FileDialogIsSpanish()
    {
        QFileDialog dialog(nullptr, QStringLiteral("Guardar captura"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Guardar"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text().remove(QLatin1Char('&'));
        QVERIFY2(labels.contains(QStringLiteral("Ver en:")), qPrintable(labels.join(QStringLiteral(" | "))));
        QVERIFY2(!labels.contains(QStringLiteral("Look in:")), qPrintable(labels.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(SpanishQtTest)
#include "spanish_qt_test.moc"

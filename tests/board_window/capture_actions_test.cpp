// What the board's window saves: the capture it holds, pictures of it, its log; and what it
// does when a file cannot be saved. Driven by real write cycles on a VirtualBoard.

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenuBar>
#include <QImage>
#include <QMessageBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <sstream>

#include "board_window.h"
#include "capture_actions.h"
#include "log_view.h"
#include "other_user.h"
#include "picture.h"
#include "temp_dir.h"
#include "timing_view.h"
#include "vcd_reader.h"
#include "virtual_board_port.h"

using Board::CaptureActions;

namespace Code {
constexpr std::uint8_t PortA = Wire::RegisterCode::PortA;
constexpr std::uint8_t PortB = Wire::RegisterCode::PortB;
constexpr std::uint8_t Control = Wire::RegisterCode::Control;
} // namespace Code

namespace {

struct Fixture {
    Board::VirtualBoard board;
    Board::BoardWindow window{board};
    QTemporaryDir dir;

    Fixture()
    {
        window.resize(760, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TestSupport::Write(board, Code::Control, 0x80);
        TestSupport::Write(board, Code::PortB, 0x55);
        TestSupport::Write(board, Code::PortA, 0x0F);
        window.Refresh();
    }
    CaptureActions& Actions() const { return *window.findChild<CaptureActions*>(); }
    Board::TimingView& Timing() const { return *window.findChild<Board::TimingView*>(QStringLiteral("timing")); }
    QString File(const QString& name) const { return dir.filePath(name); }
    QMessageBox* Error() const { return window.findChild<QMessageBox*>(QStringLiteral("saveError")); }
};

// The board behind the port seam, each access taking 20 µs as one over the socket does.
class PacedPort : public TestSupport::VirtualBoardPort {
public:
    using VirtualBoardPort::VirtualBoardPort;
    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        VirtualBoardPort::Out32(port, value);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
};

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class CaptureActionsTest : public QObject {
    Q_OBJECT

private slots:
    void TheCaptureMenuSitsAboveTheBoard()
    {
        Fixture f;
        auto* bar = f.window.findChild<QMenuBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->actions().value(1)->text(), QStringLiteral("&Captura"));
        for (const QGroupBox* box : f.window.findChildren<QGroupBox*>()) {
            QVERIFY2(!bar->geometry().intersects(box->geometry()), qPrintable(box->title()));
        }
    }

    void SavesTheCaptureTheWindowHolds()
    {
        Fixture f;
        QVERIFY(f.Actions().SaveCapture(f.File(QStringLiteral("captura.vcd"))));
        const auto vcd = TestSupport::ReadVcd(ReadText(f.File(QStringLiteral("captura.vcd"))).toStdString());
        int falls = 0;
        for (const auto& change : vcd.changes) {
            falls += change.wire == "nWR" && !change.level;
        }
        QCOMPARE(falls, 3);
        QVERIFY(vcd.endsWithTime);
        auto port = [&](char name) {
            unsigned value = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                value |= unsigned(vcd.LevelAt(std::string("P") + name + char('0' + bit), vcd.endTime)) << bit;
            }
            return value;
        };
        QCOMPARE(port('A'), 0x0Fu);
        QCOMPARE(port('B'), 0x55u);
        // Only the finished file is left: no temporary beside it.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("captura.vcd")});
    }

    void TheCaptureHasTheViewsTimesToTheMicrosecond()
    {
        Fixture f;
        // At the pace of a client over the socket (tens of µs an access); changes closer than
        // a microsecond are written a microsecond apart, so both edges of a pulse survive.
        PacedPort port(f.board);
        for (const int byte : {0x11, 0x22, 0x33}) {
            PpiBus::WritePPI(port, Code::PortB, std::uint8_t(byte));
        }
        f.window.Refresh();
        Board::TimingView& view = f.Timing();
        std::vector<std::int64_t> falls; // /WR falling, as the view holds it
        const Capture::LineHistory& history = view.History();
        for (std::size_t i = 1; i < history.Size(); ++i) {
            if (Capture::Level(history[i - 1].lines, Capture::WriteBit) &&
                !Capture::Level(history[i].lines, Capture::WriteBit)) {
                falls.push_back(view.CaptureMicrosecond(history[i].nanoseconds));
            }
        }
        QVERIFY(f.Actions().SaveCapture(f.File(QStringLiteral("captura.vcd"))));
        const auto vcd = TestSupport::ReadVcd(ReadText(f.File(QStringLiteral("captura.vcd"))).toStdString());
        std::vector<std::int64_t> written;
        for (const auto& change : vcd.changes) {
            if (change.wire == "nWR" && !change.level) {
                written.push_back(change.time);
            }
        }
        // The three paced cycles, the last falls of /WR.
        QVERIFY(written.size() == falls.size() && falls.size() >= 3);
        QCOMPARE(std::vector(written.end() - 3, written.end()), std::vector(falls.end() - 3, falls.end()));
    }

    void SavesPicturesAtPrintResolution_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("timing view, PNG") << QStringLiteral("cronograma.png") << false;
        QTest::newRow("timing view, SVG") << QStringLiteral("cronograma.svg") << false;
        QTest::newRow("window, PNG") << QStringLiteral("placa.png") << true;
        QTest::newRow("window, SVG") << QStringLiteral("placa.svg") << true;
    }
    void SavesPicturesAtPrintResolution()
    {
        QFETCH(QString, name);
        QFETCH(bool, wholeWindow);
        Fixture f;
        const QString path = f.File(name);
        QWidget& widget = wholeWindow ? static_cast<QWidget&>(f.window) : f.Timing();
        QVERIFY(wholeWindow ? f.Actions().SaveWindowPicture(path) : f.Actions().SaveTimingPicture(path));
        if (name.endsWith(QStringLiteral(".svg"))) {
            QSvgRenderer svg(path);
            QVERIFY(svg.isValid());
            QCOMPARE(svg.viewBox().size(), widget.size());
        } else {
            const QImage image(path);
            QCOMPARE(image.size(), widget.size() * Board::PictureScale);
            QCOMPARE(image.dotsPerMeterX(), int(Board::PictureDpi * 39.3701 + 0.5));
        }
    }

    void SavesTheLogAsCsv()
    {
        Fixture f;
        QVERIFY(f.Actions().SaveLog(f.File(QStringLiteral("registro.csv"))));
        const QStringList rows = ReadText(f.File(QStringLiteral("registro.csv"))).split(QStringLiteral("\r\n"));
        QCOMPARE(rows.value(0), QStringLiteral("tiempo,registro,byte,texto"));
        // The mode word in words holds commas: quoted.
        QVERIFY2(rows.value(1).contains(QStringLiteral(",CONTROL,0x80,\"modo 0: A, B y C salidas\"")),
                 qPrintable(rows.value(1)));
        QVERIFY2(rows.value(2).endsWith(QStringLiteral(",PORTB,0x55,PORTB ← 0x55")), qPrintable(rows.value(2)));
        QVERIFY(rows.value(2).contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d,"))));
    }

    void AFailedSaveIsShownAndTheWindowGoesOn_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("es una carpeta");
        QTest::newRow("a missing folder") << QStringLiteral("missing") << QStringLiteral("la carpeta no existe");
        // Root could replace a device file by renaming over it: it is refused instead.
        QTest::newRow("a device") << QStringLiteral("/dev/null") << QStringLiteral("no es un archivo normal");
    }
    void AFailedSaveIsShownAndTheWindowGoesOn()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        Fixture f;
        const QString path = where == QStringLiteral("folder")    ? f.dir.path()
                             : where == QStringLiteral("missing") ? f.File(QStringLiteral("no/captura.vcd"))
                                                                  : where;
        QVERIFY(!f.Actions().SaveCapture(path));
        QMessageBox* box = f.Error();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY2(box->text().contains(reason), qPrintable(box->text()));
        box->accept();
        struct stat null {};
        QVERIFY(::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode));

        // The window goes on: it shows the next write and saves elsewhere.
        TestSupport::Write(f.board, Code::PortB, 0xAA);
        f.window.Refresh();
        QCOMPARE(Capture::PortByte(f.Timing().History().Back().lines, 1), std::uint8_t(0xAA));
        QVERIFY(f.Actions().SaveCapture(f.File(QStringLiteral("bien.vcd"))));
    }

    // Whatever stands at the name is never written through or into: a link (even one of
    // our own), a FIFO, and (for root in a sticky shared folder, as /tmp is) another user's
    // link to a file of root's or another user's file anyone may write.
    void ASaveGoesThroughNothingThatStandsAtTheName_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("own link") << QStringLiteral("own link") << QStringLiteral("es un enlace simbólico");
        QTest::newRow("dangling link") << QStringLiteral("dangling link") << QStringLiteral("es un enlace simbólico");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("no es un archivo normal");
        QTest::newRow("another user's link") << QStringLiteral("their link") << QStringLiteral("es un enlace simbólico");
        QTest::newRow("another user's file") << QStringLiteral("their file")
                                             << QStringLiteral("el archivo es de otro usuario");
    }
    void ASaveGoesThroughNothingThatStandsAtTheName()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        const bool theirs = what.startsWith(QStringLiteral("their"));
        if (theirs && ::geteuid() != 0) {
            QSKIP("needs root, to have another user's link and file beside root's");
        }
        Fixture f;
        TestSupport::TempDir dir(TestSupport::FolderOthersCanEnter());
        QCOMPARE(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string shared = dir.File("compartida");
        QCOMPARE(::mkdir(shared.c_str(), 0777), 0);
        QCOMPARE(::chmod(shared.c_str(), 01777), 0);
        const std::string name = shared + "/captura.vcd";
        const std::string target = dir.File("destino");
        std::ofstream(target) << "intacto";
        QCOMPARE(::chmod(target.c_str(), 0600), 0);
        if (what == QStringLiteral("own link")) {
            QCOMPARE(::symlink(target.c_str(), name.c_str()), 0);
        } else if (what == QStringLiteral("dangling link")) {
            QCOMPARE(::symlink(dir.File("nuevo").c_str(), name.c_str()), 0);
        } else if (what == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(name.c_str(), 0600), 0);
        } else {
            const bool link = what == QStringLiteral("their link");
            const std::string made = TestSupport::RunAsNobody([&] {
                if (link) {
                    return ::symlink(target.c_str(), name.c_str()) == 0 ? std::string("ok") : std::string("symlink");
                }
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                const bool ok = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "ajeno", 5) == 5;
                if (fd >= 0) {
                    ::close(fd);
                }
                return ok ? std::string("ok") : std::string("file");
            });
            QCOMPARE(made, std::string("ok"));
        }
        struct stat before {};
        QCOMPARE(::lstat(name.c_str(), &before), 0);

        QVERIFY(!f.Actions().SaveCapture(QString::fromStdString(name)));
        QMessageBox* box = f.Error();
        QVERIFY(box);
        QVERIFY2(box->text().contains(reason), qPrintable(box->text()));
        box->accept();
        struct stat after {};
        QCOMPARE(::lstat(name.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino); // the same thing stands there
        QCOMPARE(ReadText(QString::fromStdString(target)), QStringLiteral("intacto"));
        if (what == QStringLiteral("their file")) {
            QCOMPARE(ReadText(QString::fromStdString(name)), QStringLiteral("ajeno"));
        }
        QCOMPARE(QDir(QString::fromStdString(shared)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(),
                 1); // no temporary left behind
    }

    // A new file is as readable as the umask lets it be; one of our own replaced keeps its mode.
    void ASavedFileHasTheModeOfTheUmaskOrOfTheFileItReplaces()
    {
        Fixture f;
        const QString fresh = f.File(QStringLiteral("nueva.vcd"));
        const QString kept = f.File(QStringLiteral("privada.vcd"));
        std::ofstream(kept.toStdString()) << std::string(10'000, 'x');
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
        const mode_t before = ::umask(022);
        const bool saved = f.Actions().SaveCapture(fresh) && f.Actions().SaveCapture(kept);
        ::umask(before);
        QVERIFY(saved);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QVERIFY(!ReadText(kept).contains(QLatin1Char('x')));
    }

    void ThePausedViewIsWhatIsSaved()
    {
        Fixture f;
        f.Timing().SetPaused(true);
        TestSupport::Write(f.board, Code::PortB, 0xAA);
        f.window.Refresh();
        QVERIFY(f.Actions().SaveCapture(f.File(QStringLiteral("pausa.vcd"))));
        const auto vcd = TestSupport::ReadVcd(ReadText(f.File(QStringLiteral("pausa.vcd"))).toStdString());
        QVERIFY(vcd.LevelAt("PB0", vcd.endTime)); // still 0x55: the write after the pause is not in it
        QVERIFY(!vcd.LevelAt("PB1", vcd.endTime));
    }
};

QTEST_MAIN(CaptureActionsTest)
#include "capture_actions_test.moc"

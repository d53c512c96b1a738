// ppi-panel: the control window. No arguments of its own; the port is chosen by PPI_PORT
// when the first write binds it.

#include <QApplication>

#include "frm_ppi.h"
#include "port_seam.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    PpiBus::PortSeam seam;
    FrmPPI window(seam);
    window.show();
    return app.exec();
}

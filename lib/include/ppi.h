/* <ppi.h> is <ppi/ppi.h>, for the programs that include it by its short name. */
#include "ppi/ppi.h"

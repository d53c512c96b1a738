#include "ppi8255.h"

#include "client/local/local_pane.h"

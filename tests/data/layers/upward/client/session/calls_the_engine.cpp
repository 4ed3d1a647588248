#include "client/ftp/ftp_engine.h"
